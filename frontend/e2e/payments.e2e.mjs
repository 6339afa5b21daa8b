// The payments page in a real browser, against tolvia-serve and the local cloud services:
// a treasurer registers a single payment, a month range, a payment of three houses at once,
// a settled month and a charge that is then reverted, and moves from the grid to the
// detail of a house; a month range for a house deleted meanwhile names the house. A second community of 500 houses measures the time from the annual
// overview's answer to the painted grid (reported, never asserted).

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  callAs,
  currentMonth,
  fixture,
  houseBox,
  member,
  monthKey,
  openFromNavigation,
  openPaymentDialog,
  openPayments,
  pickMonth,
  servicesSettings,
  signIn,
  startServe,
  storeRelay,
  typeInto,
  watchCalls,
} from './session.mjs';

const WAIT = { timeout: 30_000 };

const run = randomBytes(4).toString('hex');
const treasurer = { email: `pag.tesorera.${run}@example.com`, name: 'Tesorera Pagos', password: `Pag${run}Aa1!` };
const large = { email: `pag.grande.${run}@example.com`, name: 'Tesorero Grande', password: `Gra${run}Aa1!` };

function cell(page, house, month) {
  return page.locator(`tr[data-house="${house}"] button[data-month="${month}"]`);
}

async function pickHouses(dialog, ...houses) {
  for (const h of houses) await houseBox(dialog, h).check();
}

async function notice(page, text) {
  await page.getByText(text, { exact: true }).first().waitFor(WAIT);
}

/**
 * A community of its own with `houses` (comma-separated, a fee of 50.00) and `who` as its
 * `role`, signed in; answers the registration dialog opened on Pagos with a month range of
 * `houses` from month `from` to month `to` (0-11) of this year chosen.
 */
async function rangeDialog(t, { community, who, role, houses, from, to }) {
  const tenant = fixture('community', `${community} ${run}`).tenantId;
  member(tenant, who, role);
  fixture('residence', tenant, houses, 'Dueño {house}', '{house}@example.com', '5000');
  await signIn(t, who);
  await openPayments(t.page);
  const dialog = await openPaymentDialog(t.page);
  await pickHouses(dialog, ...houses.split(','));
  await dialog.getByRole('button', { name: 'Varios', exact: true }).click();
  await pickMonth(dialog, 'Desde', from);
  await pickMonth(dialog, 'Hasta', to);
  return dialog;
}

/** "YYYY-MM" of a year and a month 0-11. */
const key = (year, m) => monthKey(year, m + 1);

export const tests = [
  {
    name: 'a treasurer registers payments, a range, a bulk run, a settled month and a reverted charge',
    async run(t) {
      const { page } = t;
      const tenant = fixture('community', `Pagos ${run}`).tenantId;
      member(tenant, treasurer, 'treasurer');
      fixture('residence', tenant, 'P1,P2,P3,P4', 'Dueño {house}', '{house}@example.com', '5000');

      await signIn(t, treasurer);
      await openPayments(page);
      const { year, month: calendarMonth } = currentMonth();
      const month = calendarMonth - 1;
      const now = key(year, month);
      // Months of this year other than the current one, for the range, the bulk run and the settlement.
      const others = [...Array(12).keys()].filter((m) => m !== month);

      // One house, one month.
      let dialog = await openPaymentDialog(page);
      await pickHouses(dialog, 'P1');
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await notice(page, `Pago de P1 — ${now} registrado.`);
      await cell(page, 'P1', now).and(page.getByLabel('Pagado')).waitFor(WAIT);

      // The same month again: the back end's refusal on the month field.
      dialog = await openPaymentDialog(page);
      await pickHouses(dialog, 'P1');
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.getByText('Este mes ya tiene un pago registrado').waitFor(WAIT);
      await dialog.getByRole('button', { name: 'Cancelar' }).click();

      // A range of four months for one house.
      const [r0, , , r3] = others;
      const rangeStart = others[0];
      const rangeEnd = others[3];
      dialog = await openPaymentDialog(page);
      await pickHouses(dialog, 'P2');
      await dialog.getByRole('button', { name: 'Varios', exact: true }).click();
      await pickMonth(dialog, 'Desde', rangeStart);
      await pickMonth(dialog, 'Hasta', rangeEnd);
      const months = rangeEnd - rangeStart + 1;
      await dialog.getByRole('button', { name: `Registrar ${months} cuota${months === 1 ? '' : 's'}` }).click();
      await notice(page, `${months} cuotas registradas (${key(year, r0)} — ${key(year, r3)}).`);
      await cell(page, 'P2', key(year, rangeStart)).and(page.getByLabel('Pagado')).waitFor(WAIT);

      // Three houses at once: a background run; its payments show after a reload.
      const bulkMonth = others[others.length - 1];
      dialog = await openPaymentDialog(page);
      await pickHouses(dialog, 'P1', 'P3', 'P4');
      await pickMonth(dialog, 'Mes', bulkMonth);
      await dialog.getByRole('button', { name: 'Registrar 3 pagos' }).click();
      await dialog.waitFor({ state: 'hidden', ...WAIT });
      // Looked for again until it shows or a minute has passed, however busy the machine.
      for (const end = Date.now() + 60_000; Date.now() < end; ) {
        await page.getByRole('button', { name: 'General' }).click();
        await page.getByTestId('grid-summary').filter({ hasText: 'residencias activas' }).waitFor(WAIT);
        if ((await cell(page, 'P4', key(year, bulkMonth)).getAttribute('title')) === 'Pagado') break;
        await page.waitForTimeout(500);
      }
      for (const h of ['P1', 'P3', 'P4']) assert.equal(await cell(page, h, key(year, bulkMonth)).getAttribute('title'), 'Pagado');

      // A settled month with its reason.
      const settleMonth = others[others.length - 2];
      dialog = await openPaymentDialog(page);
      await pickHouses(dialog, 'P3');
      await pickMonth(dialog, 'Mes', settleMonth);
      await dialog.getByLabel('Paz y salvo (condonar)').check();
      await typeInto(dialog.getByLabel('Motivo'), 'Acuerdo de la junta');
      await dialog.getByRole('button', { name: 'Saldar mes' }).click();
      await notice(page, `Mes ${key(year, settleMonth)} de P3 saldado.`);
      await cell(page, 'P3', key(year, settleMonth)).and(page.getByLabel('Pagado')).waitFor(WAIT);

      // A cell leads to the detail of that house and month.
      await cell(page, 'P3', key(year, settleMonth)).click();
      await page.getByTestId('history-title').filter({ hasText: `Pagos de P3 — ${key(year, settleMonth)}` }).waitFor(WAIT);
      const history = page.getByRole('table', { name: 'Pagos' });
      await history.getByText('Saldado').waitFor(WAIT);
      await history.getByText('Acuerdo de la junta').waitFor(WAIT);

      // A charge, then its revert.
      await page.getByRole('button', { name: 'Registrar Cargo' }).click();
      dialog = page.getByRole('dialog', { name: 'Registrar Cargo o Multa' });
      await typeInto(dialog.getByLabel('Concepto', { exact: true }), 'Multa por ruido');
      await typeInto(dialog.getByLabel('Monto ($)'), '25');
      await dialog.getByRole('button', { name: 'Registrar', exact: true }).click();
      await notice(page, 'Cargo registrado para P3.');
      const charges = page.getByRole('table', { name: 'Cargos' });
      await charges.getByText('Multa por ruido').waitFor(WAIT);
      await charges.getByRole('button', { name: 'Revertir' }).click();
      await page.getByRole('alertdialog', { name: 'Revertir cargo' }).getByRole('button', { name: 'Revertir' }).click();
      await notice(page, 'Cargo revertido.');
      await charges.getByText('Revertido').waitFor(WAIT);
    },
  },
  {
    name: 'a backwards range is refused on its months and offers no count',
    async run(t) {
      const who = { email: `pag.rango.${run}@example.com`, name: 'Tesorero Rango', password: `Ran${run}Aa1!` };
      const dialog = await rangeDialog(t, { community: 'Rango', who, role: 'treasurer', houses: 'R1,R2', from: 5, to: 2 });
      await dialog.getByText('El mes inicial debe ser anterior al final').waitFor(WAIT);
      await dialog.getByText('El mes final debe ser posterior al inicial').waitFor(WAIT);
      assert.equal(await dialog.getByRole('button', { name: /Registrar -?\d/ }).count(), 0, 'no count is offered');
      assert.equal(await dialog.getByText(/-\d+ cuota/).count(), 0, 'no negative count anywhere');
      // Sending it changes nothing: the messages stay, nothing is registered.
      await dialog.getByRole('button', { name: 'Registrar', exact: true }).click();
      await dialog.getByText('El mes inicial debe ser anterior al final').waitFor(WAIT);
      // Put right, the count is offered again.
      await pickMonth(dialog, 'Hasta', 7);
      await dialog.getByRole('button', { name: 'Registrar 6 cuotas' }).waitFor(WAIT);
      assert.equal(await dialog.getByText('El mes inicial debe ser anterior al final').count(), 0);
      await dialog.getByRole('button', { name: 'Cancelar' }).click();
    },
  },
  {
    name: 'a month range for a house deleted meanwhile says that house has no record',
    async run(t) {
      const { page } = t;
      const watched = watchCalls(page);
      const who = { email: `pag.borrada.${run}@example.com`, name: 'Administradora Borrada', password: `Bor${run}Aa1!` };
      const dialog = await rangeDialog(t, { community: 'Borrada', who, role: 'admin', houses: 'B1', from: 0, to: 2 });
      // The same administrator deletes the house elsewhere before the range is sent.
      assert.equal(await callAs(page, watched.token(), 'ResidenceController', 'DeleteResidence', { houseId: 'B1' }), 'ok');
      await dialog.getByRole('button', { name: 'Registrar 3 cuotas' }).click();
      await dialog.getByText('No se encontró la residencia B1.').waitFor(WAIT);
      assert.equal(await page.getByText(/residence not found|registrada/).count(), 0, 'no English text and no success');
      // The dialog stays open with its choices for another try.
      await dialog.getByRole('button', { name: 'Registrar 3 cuotas' }).waitFor(WAIT);
      await dialog.getByRole('button', { name: 'Cancelar' }).click();
    },
  },
  {
    name: 'with the store out of reach Pagos shows its error with Reintentar and no count, then recovers',
    async run(t) {
      const { page } = t;
      const tenant = fixture('community', `Corte ${run}`).tenantId;
      const who = { email: `pag.corte.${run}@example.com`, name: 'Tesorera Corte', password: `Cor${run}Aa1!` };
      member(tenant, who, 'treasurer');
      fixture('residence', tenant, 'C1,C2,C3', 'Dueño {house}', '{house}@example.com', '5000');

      const relay = await storeRelay(servicesSettings().AWS_ENDPOINT_URL_DYNAMODB);
      const own = await startServe({ env: { ...servicesSettings(), AWS_ENDPOINT_URL_DYNAMODB: relay.url } });
      try {
        await signIn({ page, open: (path) => own.open(page, path) }, who);
        relay.cut();
        await openFromNavigation(page, 'Pagos', '/payments');
        const retry = page.getByRole('button', { name: 'Reintentar' });
        await retry.waitFor({ timeout: 90_000 });
        await page.getByRole('alert').filter({ hasText: /No se pudieron cargar las residencias\.|No se pudo cargar la vista anual\./ }).first().waitFor(WAIT);
        assert.equal(await page.getByText(/residencias activas/).count(), 0, 'no count beside the error');
        assert.equal(await page.getByText(/operation error|dynamodb|DynamoDB/).count(), 0, 'no store text');

        relay.restore();
        await retry.click();
        await page.getByTestId('grid-summary').filter({ hasText: '3 residencias activas' }).waitFor({ timeout: 90_000 });
        assert.equal(await page.getByRole('button', { name: 'Reintentar' }).count(), 0);
      } finally {
        relay.restore();
        await own.stop();
        await relay.close();
      }
    },
  },
  {
    name: 'the General grid of 500 houses: time from the overview answer to the painted grid',
    async run(t) {
      const { page } = t;
      const tenant = fixture('community', `Grande ${run}`).tenantId;
      member(tenant, large, 'treasurer');
      const houses = Array.from({ length: 500 }, (_, i) => `G${i + 1}`);
      fixture('residence', tenant, houses.join(','), 'Dueño {house}', '{house}@example.com', '5000');

      await signIn(t, large);
      await openPayments(page);
      await page.getByTestId('grid-summary').filter({ hasText: '500 residencias activas' }).waitFor(WAIT);
      await page.waitForFunction(() => performance.getEntriesByName('payments:grid-painted').length > 0, null, WAIT);
      const ms = await page.evaluate(() => {
        const answer = performance.getEntriesByName('payments:overview-answer').at(-1);
        const painted = performance.getEntriesByName('payments:grid-painted').at(-1);
        return painted.startTime - answer.startTime;
      });
      // The first page's rows, once drawn (a busy machine may draw them after the mark).
      await page.locator('tbody tr[data-house]').nth(9).waitFor(WAIT);
      assert.equal(await page.locator('tbody tr[data-house]').count(), 10);
      console.log(`bench: payments grid, 500 houses: ${ms.toFixed(1)} ms from the overview answer to the painted grid`);
    },
  },
];
