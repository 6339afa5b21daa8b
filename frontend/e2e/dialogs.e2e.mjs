// Forms as people fill them, in a real browser against tolvia-serve and the local cloud
// services: the registration dialog's amount follows the house chosen until the user types
// one; dialogs keep every control inside themselves and the window with owner names of 80
// and 200 characters, at 1280×800 and 800×600; the residences list is read once per visit
// and stays on screen while it is read again after a change.
//
// Records are made with the sign-in fixtures (signin_fixtures.py) with unique names; the
// tests run in order and share them.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  callFromPage,
  currentMonth,
  fixture,
  houseBox,
  member,
  monthKey,
  openFromNavigation,
  openPayments,
  openPaymentDialog,
  rowOf,
  signIn,
  typeInto,
  watchCalls,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const run = randomBytes(4).toString('hex');

/** An owner name of `length` characters, words of Spanish letters separated by spaces. */
function longName(length) {
  const words = ['María', 'de', 'los', 'Ángeles', 'Rodríguez', 'Castillo', 'Núñez', 'Villarreal', 'Ábrego'];
  let name = '';
  for (let i = 0; name.length < length; i += 1) name += (name ? ' ' : '') + words[i % words.length];
  return name.slice(0, length).trimEnd();
}

const state = {
  community: { name: `Formularios ${run}` },
  admin: { email: `form.admin.${run}@example.com`, name: 'Admin Formularios', password: `For${run}Aa1!` },
  long: longName(80),
  longer: longName(200),
};

function setUp() {
  if (state.community.id) return;
  state.community.id = fixture('community', state.community.name).tenantId;
  member(state.community.id, state.admin, 'admin');
  const c = state.community.id;
  fixture('residence', c, 'A1', 'Ana Pérez', '{house}@forms.example.com', 7500);
  fixture('residence', c, 'A5', 'Beto Núñez', '{house}@forms.example.com', 12550);
  fixture('residence', c, 'L1', state.long, '{house}@forms.example.com', 6000);
  fixture('residence', c, 'L2', state.longer, `{house}.${'x'.repeat(60)}@forms.example.com`, 6000);
}

/** Opens Pagos from the navigation, then its registration dialog. */
async function openRegistration(page) {
  await openPayments(page);
  return openPaymentDialog(page);
}

/**
 * What of the dialog lies outside it or outside the window, sideways: every button, field
 * and check box, and the dialog itself; and whether its content is wider than its box.
 */
async function outsideControls(dialog) {
  return dialog.evaluate((box) => {
    const frame = box.getBoundingClientRect();
    const out = [];
    if (frame.left < 0 || frame.right > window.innerWidth + 0.5) out.push(`the dialog (${frame.left}–${frame.right})`);
    if (box.scrollWidth > box.clientWidth + 1) out.push(`content ${box.scrollWidth} px wide in a ${box.clientWidth} px box`);
    for (const el of box.querySelectorAll('button, input, textarea, select')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      if (r.left < frame.left - 0.5 || r.right > frame.right + 0.5 || r.right > window.innerWidth + 0.5) {
        out.push(`${el.tagName} "${el.getAttribute('aria-label') || el.textContent.trim()}" at ${r.left}–${r.right}`);
      }
    }
    return out;
  });
}

/** The main button is inside the dialog and the window once scrolled to, and can be pressed. */
async function reachable(dialog, button) {
  await button.scrollIntoViewIfNeeded();
  const [b, d] = [await button.boundingBox(), await dialog.boundingBox()];
  const size = dialog.page().viewportSize();
  assert.ok(b && d, 'the button and the dialog are shown');
  assert.ok(b.x >= d.x - 0.5 && b.x + b.width <= d.x + d.width + 0.5, `button ${JSON.stringify(b)} inside the dialog ${JSON.stringify(d)}`);
  assert.ok(b.y >= d.y - 0.5 && b.y + b.height <= d.y + d.height + 0.5, 'the button is within the dialog once scrolled to');
  assert.ok(b.x + b.width <= size.width && b.y + b.height <= size.height, 'the button is within the window');
}

export const tests = [
  {
    name: 'the amount nobody typed follows the house chosen: A1, unchosen, A5 stores A5’s fee; typed, it stays',
    async run(t) {
      setUp();
      const { page } = t;
      const calls = watchCalls(page);
      await signIn(t, state.admin);
      let dialog = await openRegistration(page);
      const amount = dialog.getByLabel('Monto ($)');
      await houseBox(dialog, 'A1').check();
      assert.equal(await amount.inputValue(), '75.00');
      await houseBox(dialog, 'A1').uncheck();
      assert.equal(await amount.inputValue(), '', 'no house chosen: no amount');
      await houseBox(dialog, 'A5').check();
      assert.equal(await amount.inputValue(), '125.50');
      const { year, month } = currentMonth();
      const now = monthKey(year, month);
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await page.getByText(`Pago de A5 — ${now} registrado.`).first().waitFor(WAIT);
      const sent = calls.of('RegisterPayment').at(-1).args[0];
      assert.equal(sent.houseId, 'A5');
      assert.equal(sent.amountCents, 12550);
      // What the table holds for A5's month.
      const history = await callFromPage(page, 'PaymentController', 'GetPaymentHistory', { token: calls.token(), houseId: 'A5' });
      assert.deepEqual(
        history.payments.filter((p) => p.monthPaid === now).map((p) => p.amountCents),
        [12550],
      );

      // Typed key by key, the amount stays through later choices.
      dialog = await openRegistration(page);
      await houseBox(dialog, 'A1').check();
      const field = dialog.getByLabel('Monto ($)');
      await typeInto(field, '80.25');
      await houseBox(dialog, 'A1').uncheck();
      await houseBox(dialog, 'L1').check();
      assert.equal(await field.inputValue(), '80.25');
      await dialog.getByRole('button', { name: 'Cancelar' }).click();
    },
  },
  {
    name: 'dialogs keep every control in view with owner names of 80 and 200 characters, at 1280×800 and 800×600',
    async run(t) {
      setUp();
      const { page } = t;
      await signIn(t, state.admin);
      for (const size of [
        { width: 1280, height: 800 },
        { width: 800, height: 600 },
      ]) {
        await page.setViewportSize(size);
        const dialog = await openRegistration(page);
        for (const [house, owner] of [
          ['L1', state.long],
          ['L2', state.longer],
        ]) {
          assert.deepEqual(await outsideControls(dialog), [], `${size.width}×${size.height}, ${house} listed`);
          // The name is cut in the list and whole on hover.
          const name = dialog.locator(`[title="${owner}"]`).first();
          assert.equal(await name.count(), 1, `${house}: the whole name on hover`);
          await houseBox(dialog, house).check();
          assert.deepEqual(await outsideControls(dialog), [], `${size.width}×${size.height}, ${house} chosen`);
          await reachable(dialog, dialog.getByRole('button', { name: 'Guardar' }));
          await reachable(dialog, dialog.getByRole('button', { name: 'Cancelar' }));
          await houseBox(dialog, house).uncheck();
        }
        // Several houses: the reference fee line and the total under the amount.
        await houseBox(dialog, 'L2').check();
        await houseBox(dialog, 'L1').check();
        assert.deepEqual(await outsideControls(dialog), [], `${size.width}×${size.height}, two long names chosen`);
        await reachable(dialog, dialog.getByRole('button', { name: 'Registrar 2 pagos' }));
        await dialog.getByRole('button', { name: 'Cancelar' }).click();
        await dialog.waitFor({ state: 'hidden', ...WAIT });

        // The residences page's confirmation names the owner in full, wrapped.
        await openFromNavigation(page, 'Residencias', '/residences');
        const row = rowOf(page, 'L2');
        await row.getByRole('button', { name: 'Dar de Baja' }).click();
        const confirm = page.getByRole('alertdialog', { name: 'Dar de Baja' });
        await confirm.waitFor(WAIT);
        assert.ok((await confirm.textContent()).includes(state.longer));
        assert.deepEqual(await outsideControls(confirm), [], `${size.width}×${size.height}, the confirmation`);
        await reachable(confirm, confirm.getByRole('button', { name: 'Sí, dar de baja' }));
        await confirm.getByRole('button', { name: 'Cancelar' }).click();
        await confirm.waitFor({ state: 'hidden', ...WAIT });
        await openFromNavigation(page, 'Dashboard', '/dashboard');
      }
      await page.setViewportSize({ width: 1280, height: 800 });
    },
  },
  {
    name: 'Residencias is read once per visit and its rows stay on screen while a change is read back',
    async run(t) {
      setUp();
      const { page } = t;
      const calls = watchCalls(page);
      await signIn(t, state.admin);
      // Every frame's count of table rows on the residences page, from before the
      // page is opened (the page it is opened from may draw a table of its own).
      await page.evaluate(() => {
        window.__rows = [];
        const sample = () => {
          const main = document.querySelector('main');
          if (main && (main.textContent || '').includes('Listado de Residencias')) {
            window.__rows.push(document.querySelectorAll('main table tbody tr').length);
          }
          requestAnimationFrame(sample);
        };
        requestAnimationFrame(sample);
      });
      const before = calls.of('ListResidences').length;
      await openFromNavigation(page, 'Residencias', '/residences');
      await page.getByTestId('residences-summary').filter({ hasText: 'residencias registradas' }).waitFor(WAIT);
      // Whatever a second read would take, it is asked for right after the first answer.
      await page.waitForTimeout(1500);
      assert.equal(calls.of('ListResidences').length - before, 1, 'one read per visit');

      // An edit reads the list again; the rows never leave the screen meanwhile.
      const row = rowOf(page, 'A1');
      await row.getByRole('button', { name: 'Editar' }).click();
      const form = page.getByRole('dialog');
      await form.waitFor(WAIT);
      const owner = form.getByLabel('Propietario');
      await owner.click();
      await owner.press('End');
      await owner.pressSequentially(' Gómez');
      await form.getByRole('button', { name: 'Guardar' }).click();
      await page.getByRole('cell', { name: 'Ana Pérez Gómez', exact: true }).waitFor(WAIT);
      await page.waitForTimeout(500);
      assert.equal(calls.of('ListResidences').length - before, 2, 'one more read after the edit');
      const frames = await page.evaluate(() => window.__rows);
      const first = frames.findIndex((n) => n > 0);
      assert.ok(first >= 0, 'the rows were drawn');
      const gaps = frames.slice(first).filter((n) => n === 0).length;
      assert.equal(gaps, 0, `frames without rows once drawn: ${gaps} of ${frames.length - first}`);
    },
  },
];
