// A create form pressed again after an outcome that could not be told, in a real browser
// against tolvia-serve and the local table. The first press reaches the program and is
// stored, but its answer is replaced by the program's account of an unknown outcome (as
// when the table answers only after the call's deadline); the person reads the notice and
// presses again in the same dialog. The second press carries the same submission key, so
// the program finds the record the first one stored: one record, answered as stored.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { countCalls, fixture, member, openFromNavigation, signIn, typeInto } from './session.mjs';

const WAIT = { timeout: 20_000 };
const UNCONFIRMED =
  'No se pudo confirmar si se guardó la transacción. Revise la lista de transacciones antes de intentarlo de nuevo.';

const run = randomBytes(4).toString('hex');
const admin = { email: `clave.admin.${run}@example.com`, name: 'Admin Clave', password: `Cla${run}Aa1!` };

/**
 * The first call of `method` is carried out by the program, but the page is told its
 * outcome is unknown; later calls pass. Answers what each call of it sent.
 */
async function firstOutcomeUnknown(page, method) {
  const sent = [];
  let first = true;
  await page.route('**/bridge/call', async (route) => {
    const call = route.request().postDataJSON();
    if (call?.method !== method) return route.continue();
    sent.push(call.args[0]);
    if (!first) return route.continue();
    first = false;
    const carried = await route.fetch({ timeout: 0 });
    assert.ok(carried.ok(), 'the program answered the first press');
    return route.fulfill({
      status: 200,
      contentType: 'application/json',
      body: JSON.stringify({ error: UNCONFIRMED, code: 'outcome_unknown' }),
    });
  });
  return sent;
}

export const tests = [
  {
    name: 'a transaction pressed again after an unknown outcome is stored once',
    async run(t) {
      const { page } = t;
      const community = fixture('community', `Clave ${run}`).tenantId;
      member(community, admin, 'admin');
      await signIn(t, admin);
      await openFromNavigation(page, 'Libro Contable', '/ledger');
      await page.getByText('No hay transacciones registradas.').waitFor(WAIT);
      const sent = await firstOutcomeUnknown(page, 'RecordTransaction');

      await page.getByRole('button', { name: 'Nueva Transacción' }).click();
      const dialog = page.getByRole('dialog', { name: 'Nueva Transacción' });
      await typeInto(dialog.getByLabel('Monto'), '75.25');
      await typeInto(dialog.getByLabel('Descripción'), 'Donación única');
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.getByText(UNCONFIRMED).waitFor(WAIT);
      // The list behind the dialog is read again: the first press's transaction is there already.
      await page.getByTestId('ledger-summary').filter({ hasText: '1 transacciones' }).waitFor(WAIT);

      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.waitFor({ state: 'detached', ...WAIT });
      await page.getByText('Transacción registrada correctamente.').waitFor(WAIT);
      await page.getByTestId('ledger-summary').filter({ hasText: '1 transacciones' }).waitFor(WAIT);
      const rows = page.getByRole('table').locator('tbody tr').filter({ hasText: 'Donación única' });
      await rows.first().waitFor(WAIT);
      assert.equal(await rows.count(), 1);
      assert.equal(sent.length, 2);
      assert.match(sent[0].submissionKey, /^[0-9a-f]{32}$/);
      assert.equal(sent[1].submissionKey, sent[0].submissionKey);

      // Read afresh from the program (the incomes only): still one.
      const reads = countCalls(page, 'ListTransactions');
      await page.getByLabel('Tipo', { exact: true }).selectOption('INCOME');
      await page.getByText('Tipo: Ingresos').waitFor(WAIT);
      await page.getByTestId('ledger-summary').filter({ hasText: '1 transacciones' }).waitFor(WAIT);
      assert.ok(reads() >= 1, 'the list was read again');
      assert.equal(await rows.count(), 1);
    },
  },
];
