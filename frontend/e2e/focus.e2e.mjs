// Dialogs by keyboard, in a real browser against tolvia-serve and the local cloud services:
// every dialog of the residences, ledger, communications, staff and payments pages takes the
// focus when Enter opens it, and Escape or "Cancelar" gives it back to the control that
// opened it; a change that takes that control away (a house given notice, a house deleted,
// a member given notice) hands the focus to the control in its place. The registration
// dialog keeps its place and size while its search filters the houses, so the house seen
// is the house clicked.
//
// Records are made with the sign-in fixtures with unique names; the tests run in order and
// share them.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  fixture,
  holdsFocus,
  houseBox,
  member,
  openFromNavigation,
  openPaymentDialog,
  openPayments,
  person,
  rowOf,
  signIn,
  tabTo,
  waitForFocus,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const run = randomBytes(4).toString('hex');

const state = {
  admin: person('foco', run, 'admin', 'Admin Foco'),
  treasurer: person('foco', run, 'tes', 'Tesorera Foco'),
  other: person('foco', run, 'otro', 'Tesorero Baja'),
  tenant: null,
};

function setUp() {
  if (state.tenant) return;
  state.tenant = fixture('community', `Foco ${run}`).tenantId;
  member(state.tenant, state.admin, 'admin');
  member(state.tenant, state.treasurer, 'treasurer');
  member(state.tenant, state.other, 'treasurer');
  fixture('residence', state.tenant, 'F1,F2,F3,F4,F5,F6,F7,F8', 'Dueño {house}', '{house}@foco.example.com', 5000);
}

/** The row of the staff table of `email`. */
const memberRow = (page, email) => page.locator(`tr[data-email="${email}"]`);

/**
 * Opens the dialog `name` from `opener` with Enter and checks that the focus is inside it;
 * closes it with Escape and checks the focus is back on the opener; opens it again and
 * closes it with "Cancelar" (reached with Tab), and checks the same.
 */
async function roundTrip(page, opener, name, { role = 'dialog', cancel = 'Cancelar' } = {}) {
  const dialog = page.getByRole(role, { name });
  for (const close of ['Escape', cancel]) {
    await opener.focus();
    await page.keyboard.press('Enter');
    await dialog.waitFor(WAIT);
    assert.ok(await holdsFocus(dialog), `the dialog "${name}" holds the focus once open`);
    if (close === 'Escape') await page.keyboard.press('Escape');
    else {
      await tabTo(dialog, close);
      await page.keyboard.press('Enter');
    }
    await dialog.waitFor({ state: 'hidden', ...WAIT });
    await waitForFocus(opener, `the control that opened "${name}" after ${close}`);
  }
}

/** Opens the confirmation `name` from `opener` with Enter and confirms it with `confirm` by keyboard. */
async function confirmByKeyboard(page, opener, name, confirm) {
  await opener.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('alertdialog', { name });
  await dialog.waitFor(WAIT);
  await tabTo(dialog, confirm);
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'hidden', ...WAIT });
}

export const tests = [
  {
    name: 'every dialog takes the focus, and Escape or Cancelar gives it back to the control that opened it',
    async run(t) {
      setUp();
      const { page } = t;
      await signIn(t, state.admin);

      await openFromNavigation(page, 'Residencias', '/residences');
      await rowOf(page, 'F2').waitFor(WAIT);
      await roundTrip(page, page.getByRole('button', { name: 'Nueva Residencia' }), 'Nueva Residencia');
      await roundTrip(page, rowOf(page, 'F2').getByRole('button', { name: 'Editar' }), 'Editar Residencia');
      await roundTrip(page, rowOf(page, 'F2').getByRole('button', { name: 'Dar de Baja' }), 'Dar de Baja', {
        role: 'alertdialog',
      });

      await openFromNavigation(page, 'Libro Contable', '/ledger');
      await roundTrip(page, page.getByRole('button', { name: 'Nueva Transacción' }), 'Nueva Transacción');

      await openFromNavigation(page, 'Comunicaciones', '/communications');
      await page.getByTestId('template-row').first().waitFor(WAIT);
      await roundTrip(page, page.getByRole('button', { name: 'Crear plantilla' }).first(), 'Nueva plantilla');

      await openFromNavigation(page, 'Staff', '/staff');
      const row = memberRow(page, state.treasurer.email);
      await row.waitFor(WAIT);
      await roundTrip(page, page.getByRole('button', { name: 'Invitar', exact: true }), 'Invitar Miembro del Staff');
      await roundTrip(page, row.getByRole('button', { name: 'Cambiar Rol' }), 'Cambiar Rol');
      await roundTrip(page, row.getByRole('button', { name: 'Dar de Baja' }), 'Dar de Baja', { role: 'alertdialog' });

      await openPayments(page);
      await roundTrip(page, page.getByRole('button', { name: 'Registrar', exact: true }), 'Registrar Pago');
    },
  },
  {
    name: 'a change that takes the control away hands the focus to the control in its place',
    async run(t) {
      setUp();
      const { page } = t;
      await signIn(t, state.admin);

      // Notice given: the row's "Dar de Baja" becomes its "Eliminar", which takes the focus.
      await openFromNavigation(page, 'Residencias', '/residences');
      await confirmByKeyboard(page, rowOf(page, 'F2').getByRole('button', { name: 'Dar de Baja' }), 'Dar de Baja', 'Sí, dar de baja');
      await rowOf(page, 'F2').getByText('inactive').waitFor(WAIT);
      await waitForFocus(rowOf(page, 'F2').getByRole('button', { name: 'Eliminar' }), 'the row’s Eliminar after its notice');

      // Deleted: the row goes, and the next row's control in the same place takes the focus.
      await confirmByKeyboard(page, rowOf(page, 'F2').getByRole('button', { name: 'Eliminar' }), 'Eliminar Residencia', 'Sí, eliminar');
      await rowOf(page, 'F2').waitFor({ state: 'detached', ...WAIT });
      await waitForFocus(rowOf(page, 'F3').getByRole('button', { name: 'Dar de Baja' }), 'the next row’s control after the deletion');

      // A member given notice: the row's "Dar de Baja" becomes its "Eliminar".
      await openFromNavigation(page, 'Staff', '/staff');
      const row = memberRow(page, state.other.email);
      await confirmByKeyboard(page, row.getByRole('button', { name: 'Dar de Baja' }), 'Dar de Baja', 'Sí, dar de baja');
      await waitForFocus(row.getByRole('button', { name: 'Eliminar' }), 'the member’s Eliminar after the notice');
    },
  },
  {
    name: 'the registration dialog keeps its place and size while its search filters the houses',
    async run(t) {
      setUp();
      const { page } = t;
      await signIn(t, state.treasurer);
      await openPayments(page);
      const dialog = await openPaymentDialog(page);
      const list = dialog.getByRole('list', { name: 'Lista de residencias' });
      await houseBox(dialog, 'F8').waitFor(WAIT);
      const before = { dialog: await dialog.boundingBox(), list: await list.boundingBox() };

      await dialog.getByRole('searchbox').pressSequentially('F7');
      await dialog.getByText('No se encontraron residencias.').or(houseBox(dialog, 'F7')).waitFor(WAIT);
      assert.equal(await dialog.getByRole('checkbox', { name: /^F\d / }).count(), 1, 'the search leaves one house');
      const after = { dialog: await dialog.boundingBox(), list: await list.boundingBox() };
      for (const part of ['dialog', 'list']) {
        for (const side of ['x', 'y', 'width', 'height']) {
          assert.ok(Math.abs(after[part][side] - before[part][side]) < 1, `the ${part}'s ${side} moved: ${before[part][side]} → ${after[part][side]}`);
        }
      }

      // The house seen is the house clicked: one house chosen, not all of them.
      await houseBox(dialog, 'F7').click();
      await dialog.getByText('1 seleccionadas').waitFor(WAIT);
      assert.ok(await houseBox(dialog, 'F7').isChecked());
      assert.equal(await dialog.getByRole('button', { name: /Registrar \d+ pagos/ }).count(), 0);
      await dialog.getByRole('button', { name: 'Cancelar' }).click();
    },
  },
];
