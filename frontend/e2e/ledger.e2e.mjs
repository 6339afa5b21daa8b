// The dashboard and the ledger in a real browser, against tolvia-serve and the local cloud
// services: the figures of a seeded community with paid, settled, unpaid and cancelled
// months, a delinquency notice put on the queue from the debtors table, and the ledger's
// transactions and bank reconciliation.
//
// Records are made with the sign-in tests' fixtures (signin_fixtures.py) with unique names;
// the tests run in order and share them.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  countCalls,
  currentMonth,
  fixture,
  FIGURES_WAIT,
  member,
  monthKey as key,
  openFromNavigation,
  pickMonth,
  rowOf,
  signIn,
  typeInto,
} from './session.mjs';

const WAIT = { timeout: 20_000 };

const run = randomBytes(4).toString('hex');
const state = {
  community: { name: `Libro ${run}` },
  admin: { email: `libro.admin.${run}@example.com`, name: 'Admin Libro', password: `Lib${run}Aa1!` },
};

const digits = (text) => text.replace(/\D/g, '');

/** Chooses month `month` (0-11), `yearsBack` years back, in the reconciliation's picker
 * labelled `label`, which still shows its `placeholder`. */
async function pickFirstMonth(page, label, placeholder, yearsBack, month) {
  assert.equal((await page.getByLabel(label, { exact: true }).textContent()).trim(), placeholder);
  await pickMonth(page, label, month, { panel: placeholder, years: -yearsBack });
}

/**
 * Cuts the page off from the bridge for one method, as when the program cannot be reached:
 * its calls fail at the connection. Answers the function that restores it.
 */
async function cutOff(page, method) {
  const handler = (route) =>
    route.request().postDataJSON()?.method === method ? route.abort('connectionrefused') : route.continue();
  await page.route('**/bridge/call', handler);
  return () => page.unroute('**/bridge/call', handler);
}

export const tests = [
  {
    name: 'the dashboard shows the figures of a seeded community and notifies one debtor',
    async run(t) {
      const { page } = t;
      const { year, month } = currentMonth();
      state.community.id = fixture('community', state.community.name).tenantId;
      member(state.community.id, state.admin, 'admin');
      const mail = (house) => `${house.toLowerCase()}.${run}@example.com`;
      fixture('residence', state.community.id, 'A1,A2,A3', 'Dueño {house}', `{house}.${run}@example.com`, 5000);
      // A1 pays every month so far; A2 pays nothing; A3 has January settled and
      // February cancelled (and the current month pending, which counts nowhere).
      const paid = Array.from({ length: month }, (_, i) => key(year, i + 1)).join(',');
      fixture('payment', state.community.id, 'A1', paid, 5000, 'confirmed');
      fixture('payment', state.community.id, 'A3', key(year, 1), 0, 'settled');
      if (month >= 2) fixture('payment', state.community.id, 'A3', key(year, 2), 5000, 'cancelled');
      if (month >= 3) fixture('payment', state.community.id, 'A3', key(year, month), 5000, 'pending');

      await signIn(t, state.admin);
      const cards = page.getByTestId('dashboard-cards');
      await cards.waitFor(FIGURES_WAIT);
      const card = (title) => cards.locator('div').filter({ has: page.getByRole('heading', { name: title }) }).last();
      assert.equal(digits(await card('Cobranza Mensual').textContent()), '5000');
      // A2 owes every month so far, A3 all but January.
      assert.equal(digits(await card('Déficit Pendiente').textContent()), String((2 * month - 1) * 50) + '00');
      // A1 is healthy; A3 too in January (nothing owed) and in March (with three months
      // of threshold only January decides).
      const healthy = month === 1 || month === 3 ? 2 : 1;
      assert.match(await card('Índice de Salud').textContent(), new RegExp(`${(Math.round((healthy / 3) * 1000) / 10).toFixed(1)}%`));
      assert.match(await card('Cobranza Anual').textContent(), /\d+\.\d%/);
      for (const chart of ['Cobranza por Mes', 'Tendencia Histórica', 'Índice de Salud']) {
        await page.getByRole('heading', { name: chart, exact: true }).last().waitFor(WAIT);
      }
      await page.getByTestId('chart-trend').locator('svg').first().waitFor(WAIT);

      const debtors = page.getByRole('table');
      const a2 = rowOf(page, 'A2');
      await a2.waitFor(WAIT);
      assert.equal((await debtors.locator('tbody tr').first().locator('td').first().textContent()).trim(), 'A2');
      await a2.getByRole('button', { name: 'Notificar' }).click();
      await a2.getByRole('button', { name: 'Enviado' }).waitFor(WAIT);
      assert.equal(await a2.getByRole('button', { name: 'Enviado' }).isDisabled(), true);
      const notice = fixture('mail', mail('A2'), `Aviso de morosidad — ${state.community.name}`);
      assert.ok(notice, 'the notice is on the queue');
      assert.match(notice.message, /A2/);
    },
  },
  {
    name: 'a debtor without a contact address gets no notice, and the page says why instead of "Enviado"',
    async run(t) {
      const { page } = t;
      // A4 owes every month so far, like A2, but has no address the notice could go to.
      fixture('residence', state.community.id, 'A4', 'Dueño {house}', '', 5000);
      await signIn(t, state.admin);
      await page.getByTestId('dashboard-cards').waitFor(FIGURES_WAIT);
      const a4 = rowOf(page, 'A4');
      await a4.waitFor(WAIT);
      const sent = countCalls(page, 'SendDelinquencyNotice');
      await a4.getByRole('button', { name: 'Notificar' }).click();
      await page
        .getByText('No se envió el aviso de morosidad a la casa A4: la casa A4 no tiene correo electrónico de contacto.')
        .waitFor(WAIT);
      assert.equal(sent(), 1);
      assert.equal(await a4.getByRole('button', { name: 'Enviado' }).count(), 0);
      assert.equal(await a4.getByRole('button', { name: 'Notificar' }).isEnabled(), true);
      assert.equal(await page.getByText('Aviso de morosidad enviado a la casa A4').count(), 0);
    },
  },
  {
    name: 'the ledger records, edits and deletes transactions and reconciles a range of months',
    async run(t) {
      const { page } = t;
      await signIn(t, state.admin);
      await openFromNavigation(page, 'Libro Contable', '/ledger');
      await page.getByText('No hay transacciones registradas.').waitFor(WAIT);

      await page.getByRole('button', { name: 'Nueva Transacción' }).click();
      let dialog = page.getByRole('dialog', { name: 'Nueva Transacción' });
      await typeInto(dialog.getByLabel('Monto'), '120.50');
      await typeInto(dialog.getByLabel('Descripción'), 'Alquiler del salón');
      await typeInto(dialog.getByLabel('Categoría (opcional)'), 'Alquiler');
      await dialog.getByLabel('Fecha').fill('2025-02-10');
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.waitFor({ state: 'detached', ...WAIT });
      await page.getByText('Transacción registrada correctamente.').waitFor(WAIT);
      const row = page.getByRole('table').locator('tbody tr').first();
      await row.getByRole('cell', { name: 'Alquiler del salón' }).waitFor(WAIT);
      const cells = (await row.locator('td').allTextContents()).map((s) => s.trim());
      assert.equal(cells[0], '2025-02-10');
      assert.equal(cells[1], 'Ingreso');
      assert.equal(digits(cells[2]), '12050');
      assert.equal(cells[4], 'Alquiler');
      assert.equal(cells[5], state.admin.email);

      // An expense without a category, edited, then deleted.
      await page.getByRole('button', { name: 'Nueva Transacción' }).click();
      dialog = page.getByRole('dialog', { name: 'Nueva Transacción' });
      await dialog.getByLabel('Tipo').selectOption('EXPENSE');
      await typeInto(dialog.getByLabel('Monto'), '20');
      await typeInto(dialog.getByLabel('Descripción'), 'Bombillos');
      await dialog.getByLabel('Fecha').fill('2025-03-31');
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.waitFor({ state: 'detached', ...WAIT });
      await page.getByTestId('ledger-summary').filter({ hasText: '2 transacciones' }).waitFor(WAIT);
      const expense = page.getByRole('table').locator('tbody tr').filter({ hasText: 'Bombillos' });
      assert.equal((await expense.locator('td').nth(4).textContent()).trim(), '—');
      await expense.getByRole('button', { name: 'Editar' }).click();
      dialog = page.getByRole('dialog', { name: 'Editar Transacción' });
      await typeInto(dialog.getByLabel('Monto'), '20.50');
      await typeInto(dialog.getByLabel('Descripción'), 'Bombillos LED');
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.waitFor({ state: 'detached', ...WAIT });
      await page.getByText('Transacción actualizada correctamente.').waitFor(WAIT);
      const edited = page.getByRole('table').locator('tbody tr').filter({ hasText: 'Bombillos LED' });
      await edited.waitFor(WAIT);
      assert.equal(digits(await edited.locator('td').nth(2).textContent()), '2050');

      await page.getByLabel('Tipo', { exact: true }).selectOption('EXPENSE');
      await page.getByTestId('ledger-summary').filter({ hasText: '1 transacciones' }).waitFor(WAIT);
      await page.getByText('Tipo: Gastos').waitFor(WAIT);
      await page.getByRole('button', { name: 'Limpiar filtros' }).click();
      await page.getByTestId('ledger-summary').filter({ hasText: '2 transacciones' }).waitFor(WAIT);

      await edited.getByRole('button', { name: 'Eliminar' }).click();
      const confirm = page.getByRole('alertdialog', { name: 'Eliminar Transacción' });
      await confirm.getByRole('button', { name: 'Sí, eliminar' }).click();
      await page.getByText('Transacción eliminada.').waitFor(WAIT);
      await page.getByTestId('ledger-summary').filter({ hasText: '1 transacciones' }).waitFor(WAIT);

      // January to March 2025: the 120.50 income; a bank balance of 120.50 squares.
      await page.getByRole('tab', { name: 'Conciliación Bancaria' }).click();
      const { year } = currentMonth();
      await pickFirstMonth(page, 'Mes y año — desde', 'Desde (mes y año)', year - 2025, 0);
      await pickFirstMonth(page, 'Mes y año — hasta', 'Hasta (mes y año)', year - 2025, 2);
      await page.getByTestId('reconcile-range').filter({ hasText: 'Rango seleccionado: Enero de 2025 a marzo de 2025' }).waitFor(WAIT);
      await typeInto(page.getByLabel('Saldo final bancario'), '120.50');
      await page.getByRole('button', { name: 'Conciliar Saldos' }).click();
      await page.getByRole('heading', { name: 'Resultado del Cuadre' }).waitFor(WAIT);
      await page.getByText('Caja Conciliada').waitFor(WAIT);
      await page.getByText('✓ Saldos coincidentes y cuadrados.').waitFor(WAIT);
      assert.equal(digits(await page.getByTestId('reconcile-system').locator('p').first().textContent()), '12050');

      await typeInto(page.getByLabel('Saldo final bancario'), '150');
      await page.getByRole('button', { name: 'Conciliar Saldos' }).click();
      await page.getByText('Descuadre Detectado').waitFor(WAIT);
      await page.getByText('Operación:').waitFor(WAIT);
      assert.equal(digits(await page.getByTestId('reconcile-difference').locator('p').first().textContent()), '2950');
    },
  },
  {
    name: 'a backwards reconciliation range is named under its last month and nothing is sent',
    async run(t) {
      const { page } = t;
      await signIn(t, state.admin);
      await openFromNavigation(page, 'Libro Contable', '/ledger');
      await page.getByRole('tab', { name: 'Conciliación Bancaria' }).click();
      const reconciles = countCalls(page, 'CalculateReconciliation');
      const { year } = currentMonth();
      await pickFirstMonth(page, 'Mes y año — desde', 'Desde (mes y año)', year - 2025, 2);
      await pickFirstMonth(page, 'Mes y año — hasta', 'Hasta (mes y año)', year - 2025, 0);
      const bank = page.getByLabel('Saldo final bancario');
      await bank.pressSequentially('120.50');
      await page.getByRole('button', { name: 'Conciliar Saldos' }).click();
      await page.locator('#reconcile-end-error').filter({ hasText: 'El mes final no puede ser anterior al mes inicial.' }).waitFor(WAIT);
      assert.equal(await page.getByText('No se pudo calcular el cuadre.').count(), 0);
      assert.equal(await page.getByRole('heading', { name: 'Resultado del Cuadre' }).count(), 0);
      assert.equal(reconciles(), 0, 'a backwards range is not sent');

      // The same last month of the next year puts the range in order.
      await pickMonth(page, 'Mes y año — hasta', 0, { panel: 'Hasta (mes y año)', years: 1 });
      assert.equal(await page.locator('#reconcile-end-error').count(), 0);
      await page.getByRole('button', { name: 'Conciliar Saldos' }).click();
      await page.getByRole('heading', { name: 'Resultado del Cuadre' }).waitFor(WAIT);
      assert.equal(reconciles(), 1);
    },
  },
  {
    name: 'when the program cannot be reached the dashboard and the ledger offer Reintentar',
    async run(t) {
      const { page } = t;
      let restore = await cutOff(page, 'GetDashboardKPIs');
      await signIn(t, state.admin);
      await page.getByText('No se pudieron cargar los indicadores.').waitFor(FIGURES_WAIT);
      assert.equal(await page.getByText(/bridge|fetch|HTTP/i).count(), 0);
      await restore();
      await page.getByRole('button', { name: 'Reintentar' }).click();
      await page.getByTestId('dashboard-cards').waitFor(FIGURES_WAIT);
      assert.equal(await page.getByText('No se pudieron cargar los indicadores.').count(), 0);

      restore = await cutOff(page, 'ListTransactions');
      await openFromNavigation(page, 'Libro Contable', '/ledger');
      await page.getByText('No se pudieron cargar las transacciones.').waitFor(WAIT);
      assert.equal(await page.getByRole('table').count(), 0);
      await restore();
      await page.getByRole('button', { name: 'Reintentar' }).click();
      await page.getByRole('table').locator('tbody tr').filter({ hasText: 'Alquiler del salón' }).waitFor(WAIT);
      await page.getByTestId('ledger-summary').filter({ hasText: '1 transacciones' }).waitFor(WAIT);
    },
  },
];
