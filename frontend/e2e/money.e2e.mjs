// Every money field of the interface in a real browser, against tolvia-serve and the local
// cloud services: amounts typed key by key (after clearing the field with Backspace, or
// selecting all and typing over it) into the ledger's transactions and reconciliation,
// the residences' fee, the payments and charges of the registration dialog and the
// import's fee; what is stored is read back through the page or from the table.
//
// Each case is a row: how the field is cleared, what is typed, and either the cents that
// must be stored or the Spanish message that refuses the amount (and nothing is stored).

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  clearField,
  currentMonth,
  fixture,
  houseBox,
  member,
  monthKey,
  openFromNavigation as go,
  openPaymentDialog,
  openPayments,
  pickMonth,
  rowOf,
  signIn,
  storedRecords,
  writeWorkbook,
} from './session.mjs';

const WAIT = { timeout: 30_000 };

const run = randomBytes(4).toString('hex');
const admin = { email: `dinero.admin.${run}@example.com`, name: 'Admin Dinero', password: `Din${run}Aa1!` };
const community = { name: `Dinero ${run}` };

const INVALID = 'Ingresa un monto válido, por ejemplo 1,250.50.';
const DECIMALS = 'Usa como máximo dos decimales.';
const LIMIT = 'El monto supera el máximo permitido de B/. 1,000,000,000.00';

/** The cents an amount shown in the money format stands for: "-$1,250.50" → -125050. */
function shownCents(text) {
  const digits = text.replace(/\D/g, '');
  return (text.includes('-') ? -1 : 1) * Number(digits);
}

/**
 * Clears the field as a person does, then types `text` key by key: "backspace" empties it
 * with one Backspace per character, "select-all" selects its text so that the first key
 * overwrites it. Answers what the field then holds.
 */
async function typeAmount(field, clear, text) {
  if (clear === 'backspace') {
    await clearField(field);
  } else {
    await field.click();
    await field.press('ControlOrMeta+a');
    if (text === '') await field.press('Backspace');
  }
  if (text) await field.pressSequentially(text);
  return field.inputValue();
}

/** Waits until the field holds `want` (a dialog fills its fields as it opens). */
async function waitForValue(field, want) {
  const handle = await field.elementHandle(WAIT);
  await field.page().waitForFunction(([el, text]) => el.value === text, [handle, want], WAIT);
}

/** The stored payments of the community, "house|YYYY-MM" → cents, read from the table. */
function storedPayments() {
  return Object.fromEntries(Object.entries(storedRecords(community.id).payments).map(([k, v]) => [k, v.amount]));
}

export const tests = [
  {
    name: 'the ledger stores each transaction amount as typed and refuses what is not an amount',
    async run(t) {
      const { page } = t;
      community.id = fixture('community', community.name).tenantId;
      member(community.id, admin, 'admin');
      await signIn(t, admin);
      await go(page, 'Libro Contable', '/ledger');
      await page.getByText('No hay transacciones registradas.').waitFor(WAIT);

      const cases = [
        ['backspace', '125.00', 12500],
        ['select-all', '10.05', 1005],
        ['backspace', '1,250.50', 125050],
        ['backspace', '0.29', 29],
        ['backspace', '1e9', INVALID],
        ['select-all', '-5', 'El monto no puede ser negativo.'],
        ['backspace', '12.345', DECIMALS],
        ['backspace', '0', 'El monto debe ser mayor a cero.'],
        ['backspace', '1,000,000,000.01', LIMIT],
        ['select-all', '', 'Este campo es obligatorio.'],
      ];
      let saved = 0;
      for (const [i, [clear, typed, outcome]] of cases.entries()) {
        const what = `${clear} then "${typed}"`;
        await page.getByRole('button', { name: 'Nueva Transacción' }).click();
        const dialog = page.getByRole('dialog', { name: 'Nueva Transacción' });
        const description = `Movimiento ${i}`;
        await dialog.getByLabel('Descripción').pressSequentially(description);
        assert.equal(await typeAmount(dialog.getByLabel('Monto'), clear, typed), typed, what);
        await dialog.getByRole('button', { name: 'Guardar' }).click();
        if (typeof outcome === 'number') {
          await dialog.waitFor({ state: 'detached', ...WAIT });
          saved += 1;
          await page.getByTestId('ledger-summary').filter({ hasText: `${saved} transacciones` }).waitFor(WAIT);
          const row = page.getByRole('table').locator('tbody tr').filter({ hasText: description });
          assert.equal(shownCents(await row.locator('td').nth(2).textContent()), outcome, what);
        } else {
          await dialog.getByText(outcome, { exact: true }).waitFor(WAIT);
          assert.equal(await dialog.getByLabel('Monto').inputValue(), typed, `${what}: the refused text stays`);
          await dialog.getByRole('button', { name: 'Cancelar' }).click();
          await dialog.waitFor({ state: 'detached', ...WAIT });
        }
      }
      // Nothing refused was stored: the list holds the saved ones alone.
      await page.getByTestId('ledger-summary').filter({ hasText: `${saved} transacciones` }).waitFor(WAIT);

      // Editing starts from the stored amount; the new one is typed over it.
      const edited = page.getByRole('table').locator('tbody tr').filter({ hasText: 'Movimiento 0' });
      for (const [clear, typed, outcome, shown] of [
        ['select-all', '-20', 'El monto no puede ser negativo.', '125.00'],
        ['backspace', '20.5', 2050, '20.50'],
        ['select-all', '2,000', 200000, '2,000.00'],
      ]) {
        const before = await edited.locator('td').nth(2).textContent();
        await edited.getByRole('button', { name: 'Editar' }).click();
        const dialog = page.getByRole('dialog', { name: 'Editar Transacción' });
        const field = dialog.getByLabel('Monto');
        await waitForValue(field, before.replace(/[^\d.]/g, ''));
        assert.equal(await typeAmount(field, clear, typed), typed);
        await dialog.getByRole('button', { name: 'Guardar' }).click();
        if (typeof outcome === 'string') {
          await dialog.getByText(outcome, { exact: true }).waitFor(WAIT);
          await dialog.getByRole('button', { name: 'Cancelar' }).click();
        }
        await dialog.waitFor({ state: 'detached', ...WAIT });
        const cell = edited.locator('td').nth(2);
        await cell.filter({ hasText: shown }).waitFor(WAIT);
        if (typeof outcome === 'number') assert.equal(shownCents(await cell.textContent()), outcome);
      }
    },
  },
  {
    name: 'the reconciliation takes the bank balance as typed, below zero too',
    async run(t) {
      const { page } = t;
      await signIn(t, admin);
      await go(page, 'Libro Contable', '/ledger');
      await page.getByRole('tab', { name: 'Conciliación Bancaria' }).click();
      // The program's current month, the one the month pickers open on.
      const month = currentMonth().month - 1;
      for (const [label, placeholder] of [
        ['Mes y año — desde', 'Desde (mes y año)'],
        ['Mes y año — hasta', 'Hasta (mes y año)'],
      ]) {
        await pickMonth(page, label, month, { panel: placeholder });
      }
      const bank = page.getByLabel('Saldo final bancario');
      for (const [clear, typed, outcome] of [
        ['backspace', '-1,250.50', -125050],
        ['select-all', '1e9', INVALID],
        ['select-all', '10.055', DECIMALS],
        ['backspace', '2,000,000,000', LIMIT],
        ['select-all', '300.75', 30075],
        ['backspace', '', 0],
      ]) {
        const what = `${clear} then "${typed}"`;
        assert.equal(await typeAmount(bank, clear, typed), typed, what);
        await page.getByRole('button', { name: 'Conciliar Saldos' }).click();
        if (typeof outcome === 'number') {
          const shown = page.getByTestId('reconcile-bank-box').locator('p').first();
          await page.getByRole('heading', { name: 'Resultado del Cuadre' }).waitFor(WAIT);
          await page.waitForFunction(
            ([want]) => {
              const p = document.querySelector('[data-testid="reconcile-bank-box"] p');
              if (!p) return false;
              const text = p.textContent ?? '';
              return (text.includes('-') ? -1 : 1) * Number(text.replace(/\D/g, '')) === want;
            },
            [outcome],
            WAIT,
          );
          assert.equal(shownCents(await shown.textContent()), outcome, what);
        } else {
          await page.getByText(outcome, { exact: true }).waitFor(WAIT);
        }
      }
    },
  },
  {
    name: 'a residence stores its fee as typed, on creating and on editing',
    async run(t) {
      const { page } = t;
      await signIn(t, admin);
      await go(page, 'Residencias', '/residences');
      await page.getByText('No hay residencias registradas.').waitFor(WAIT);

      const cases = [
        ['backspace', '125.00', 12500],
        ['select-all', '10.05', 1005],
        ['backspace', '1,250.50', 125050],
        ['backspace', '-5', 'La cuota mensual no puede ser negativa'],
        ['select-all', '1e9', 'Ingresa una cuota mensual válida, por ejemplo 1,250.50.'],
        ['backspace', '75.505', DECIMALS],
        ['backspace', '', 'La cuota mensual es obligatoria'],
      ];
      let saved = 0;
      const feeOf = async (house) => {
        const row = rowOf(page, house);
        await row.waitFor(WAIT);
        return shownCents(await row.locator('td').nth(4).textContent());
      };
      for (const [i, [clear, typed, outcome]] of cases.entries()) {
        const what = `${clear} then "${typed}"`;
        const house = `R${i + 1}`;
        await page.getByRole('button', { name: 'Nueva Residencia' }).click();
        const dialog = page.getByRole('dialog', { name: 'Nueva Residencia' });
        await dialog.getByLabel('Casa (ID)', { exact: true }).pressSequentially(house);
        await dialog.getByLabel('Propietario', { exact: true }).pressSequentially(`Dueño ${house}`);
        await dialog.getByLabel('Email', { exact: true }).pressSequentially(`${house.toLowerCase()}.${run}@example.com`);
        assert.equal(await typeAmount(dialog.getByLabel('Cuota Mensual ($)', { exact: true }), clear, typed), typed, what);
        await dialog.getByRole('button', { name: 'Guardar' }).click();
        if (typeof outcome === 'number') {
          await dialog.waitFor({ state: 'detached', ...WAIT });
          saved += 1;
          await page.getByTestId('residences-summary').filter({ hasText: `${saved} residencias registradas` }).waitFor(WAIT);
          assert.equal(await feeOf(house), outcome, what);
        } else {
          await dialog.getByText(outcome, { exact: true }).waitFor(WAIT);
          await dialog.getByRole('button', { name: 'Cancelar' }).click();
          await dialog.waitFor({ state: 'detached', ...WAIT });
        }
      }
      await page.getByTestId('residences-summary').filter({ hasText: `${saved} residencias registradas` }).waitFor(WAIT);

      // Editing R1 (125.00): a refused fee keeps the stored one; an accepted one replaces it.
      for (const [clear, typed, outcome] of [
        ['select-all', '-5', 'La cuota mensual no puede ser negativa'],
        ['backspace', '99.9', 9990],
      ]) {
        const row = rowOf(page, 'R1');
        await row.getByRole('button', { name: 'Editar' }).click();
        const dialog = page.getByRole('dialog', { name: 'Editar Residencia' });
        const field = dialog.getByLabel('Cuota Mensual ($)', { exact: true });
        assert.equal(await field.inputValue(), '125.00');
        assert.equal(await typeAmount(field, clear, typed), typed);
        await dialog.getByRole('button', { name: 'Guardar' }).click();
        if (typeof outcome === 'string') {
          await dialog.getByText(outcome, { exact: true }).waitFor(WAIT);
          await dialog.getByRole('button', { name: 'Cancelar' }).click();
        }
        await dialog.waitFor({ state: 'detached', ...WAIT });
      }
      await page.getByRole('table').locator('tbody tr').filter({ hasText: '99.90' }).waitFor(WAIT);
      assert.equal(await feeOf('R1'), 9990);
    },
  },
  {
    name: 'a payment takes the fee once and then what is typed; a charge its amount as typed',
    async run(t) {
      const { page } = t;
      fixture('residence', community.id, 'P1,P2,P3,P4', 'Dueño {house}', `{house}.${run}@example.com`, 7500);
      await signIn(t, admin);
      await openPayments(page);
      // The dialog's month is the program's current month.
      const now = monthKey(currentMonth().year, currentMonth().month);

      // Each house in turn: the fee fills the amount once, then the typed sequences follow.
      const cases = [
        ['P1', [['backspace', '80', 8000]]],
        ['P2', [['select-all', '-5', 'El monto debe ser mayor a cero'], ['select-all', '125.00', 12500]]],
        ['P3', [['backspace', '1e9', INVALID], ['backspace', '', 'El monto es obligatorio'], ['select-all', '1,250.50', 125050]]],
        ['P4', [['backspace', '10.055', DECIMALS], ['select-all', '1000000000.01', LIMIT], ['select-all', '10.05', 1005]]],
      ];
      for (const [house, steps] of cases) {
        const dialog = await openPaymentDialog(page);
        await houseBox(dialog, house).check();
        const amount = dialog.getByLabel('Monto ($)');
        await waitForValue(amount, '75.00');
        for (const [clear, typed, outcome] of steps) {
          const what = `${house}: ${clear} then "${typed}"`;
          assert.equal(await typeAmount(amount, clear, typed), typed, what);
          await dialog.getByRole('button', { name: 'Guardar' }).click();
          if (typeof outcome === 'number') {
            await page.getByText(`Pago de ${house} — ${now} registrado.`, { exact: true }).first().waitFor(WAIT);
            assert.equal(storedPayments()[`${house}|${now}`], outcome, what);
          } else {
            await dialog.getByText(outcome, { exact: true }).waitFor(WAIT);
            assert.equal(await amount.inputValue(), typed, `${what}: the refused text stays`);
            assert.equal(storedPayments()[`${house}|${now}`], undefined, `${what}: nothing stored`);
          }
        }
        await dialog.waitFor({ state: 'detached', ...WAIT });
      }

      // A charge of house P1, from its detail.
      await page.locator(`tr[data-house="P1"]`).click();
      await page.getByTestId('history-title').filter({ hasText: 'P1' }).waitFor(WAIT);
      await page.getByRole('button', { name: 'Registrar Cargo' }).click();
      const dialog = page.getByRole('dialog', { name: 'Registrar Cargo o Multa' });
      await dialog.getByLabel('Concepto', { exact: true }).pressSequentially('Multa por ruido');
      const amount = dialog.getByLabel('Monto ($)');
      for (const [clear, typed, outcome] of [
        ['backspace', '1e9', INVALID],
        ['select-all', '-12.50', 'El monto debe ser mayor a cero'],
        ['select-all', '1,012.50', 101250],
      ]) {
        assert.equal(await typeAmount(amount, clear, typed), typed);
        await dialog.getByRole('button', { name: 'Registrar', exact: true }).click();
        if (typeof outcome === 'number') {
          await page.getByText('Cargo registrado para P1.', { exact: true }).first().waitFor(WAIT);
        } else {
          await dialog.getByText(outcome, { exact: true }).waitFor(WAIT);
        }
      }
      const charges = page.getByRole('table', { name: 'Cargos' });
      const row = charges.locator('tbody tr').filter({ hasText: 'Multa por ruido' });
      await row.waitFor(WAIT);
      assert.equal(await row.count(), 1, 'the refused amounts stored no charge');
      const cells = await row.locator('td').allTextContents();
      assert.ok(cells.some((c) => shownCents(c) === 101250 && c.includes('1,012.50')), `the charge reads ${cells.join(' | ')}`);
    },
  },
  {
    name: 'the import refuses a fee that is not an amount and gives the typed one to the new houses',
    async run(t) {
      const { page } = t;
      const year = new Date().getFullYear() - 1;
      const work = mkdtempSync(join(tmpdir(), 'tolvia-money-e2e-'));
      const workbook = join(work, `pagos_${year}.xlsx`);
      try {
        writeWorkbook('houses', workbook, 2, year, '1250.5');
        await signIn(t, admin);
        await go(page, 'Importar', '/payments/import');
        await page.getByTestId('import-file').setInputFiles(workbook);
        await page.getByText(`pagos_${year}.xlsx`).waitFor(WAIT);
        await page.getByRole('button', { name: String(year), exact: true }).click();
        const fee = page.getByLabel(/Cuota mensual/);
        for (const [clear, typed] of [
          ['backspace', '1e9'],
          ['select-all', '-5'],
          ['backspace', '12.345'],
          ['select-all', '0'],
        ]) {
          assert.equal(await typeAmount(fee, clear, typed), typed);
          await page.getByRole('button', { name: 'Validar' }).click();
          await page.getByText('Debe ingresar una cuota mensual válida.', { exact: true }).waitFor(WAIT);
          assert.equal(await page.getByText('Resultado de la validación').count(), 0, `"${typed}" was not sent`);
        }
        assert.equal(await typeAmount(fee, 'select-all', '1,250.50'), '1,250.50');
        await page.getByRole('button', { name: 'Validar' }).click();
        await page.getByText('Resultado de la validación').waitFor(WAIT);
        await page.getByRole('button', { name: 'Importar', exact: true }).click();
        const result = page.getByText('Resultado de la Importación');
        const confirm = page.getByRole('alertdialog');
        await result.or(confirm).first().waitFor({ timeout: 60_000 });
        if (await confirm.isVisible()) await confirm.getByRole('button', { name: 'Importar de todas formas' }).click();
        await result.waitFor({ timeout: 60_000 });

        // The imported houses carry the typed fee.
        await go(page, 'Residencias', '/residences');
        await page.getByTestId('residences-summary').filter({ hasNotText: 'Cargando' }).waitFor(WAIT);
        for (const house of ['1', '2']) {
          const row = rowOf(page, house);
          await row.waitFor(WAIT);
          assert.equal(shownCents(await row.locator('td').nth(4).textContent()), 125050, `house ${house}`);
        }
      } finally {
        rmSync(work, { recursive: true, force: true });
      }
    },
  },
];
