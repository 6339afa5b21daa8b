// The residences page in a real browser, against tolvia-serve and the local cloud services:
// an administrator creates, searches, edits, deactivates and deletes houses; a treasurer
// sees the list without any action.
//
// The community, accounts and memberships are made with the sign-in tests' fixtures
// (signin_fixtures.py) on the services named by TOLVIA_SERVICES_ENV, with unique names.
// The tests run in order and share those records.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { callAs, fixture, member, openFromNavigation, rowOf, signIn, signOut, typeInto } from './session.mjs';

const WAIT = { timeout: 20_000 };

const run = randomBytes(4).toString('hex');
const state = {
  community: { name: `Residencial ${run}` },
  admin: { email: `res.admin.${run}@example.com`, name: 'Admin Residencias', password: `Res${run}Aa1!` },
  treasurer: { email: `res.tesorera.${run}@example.com`, name: 'Tesorera Residencias', password: `Tes${run}Aa1!` },
};

async function openResidences(page) {
  await openFromNavigation(page, 'Residencias', '/residences');
  await page.getByRole('heading', { name: 'Listado de Residencias' }).waitFor(WAIT);
  await page.getByTestId('residences-summary').filter({ hasNotText: 'Cargando' }).waitFor(WAIT);
}

/** The house IDs of the table's rows, top to bottom. */
async function houses(page) {
  const rows = page.getByRole('table').locator('tbody tr');
  const out = [];
  for (const row of await rows.all()) out.push((await row.locator('td').first().textContent()).trim());
  return out;
}

/** Types each field key by key over what it holds, as a person does. */
async function typeForm(dialog, values) {
  for (const [label, value] of Object.entries(values)) await typeInto(dialog.getByLabel(label, { exact: true }), value);
}

export const tests = [
  {
    name: 'an administrator creates residences: normalised, in natural order, with the back end’s refusals',
    async run(t) {
      const { page } = t;
      state.community.id = fixture('community', state.community.name).tenantId;
      member(state.community.id, state.admin, 'admin');
      member(state.community.id, state.treasurer, 'treasurer');

      await signIn(t, state.admin);
      await openResidences(page);
      await page.getByText('No hay residencias registradas.').waitFor(WAIT);

      for (const [house, owner, fee] of [
        ['A-10', 'Ana Pérez', '50'],
        ['A 2', 'Inversiones Álamo', '45.5'],
        ['b1', 'Beto Ruiz', '60'],
      ]) {
        await page.getByRole('button', { name: 'Nueva Residencia' }).click();
        const dialog = page.getByRole('dialog', { name: 'Nueva Residencia' });
        await typeForm(dialog, {
          'Casa (ID)': house,
          Propietario: owner,
          Email: `${house.replace(/\W/g, '').toLowerCase()}.${run}@example.com`,
          'Cuota Mensual ($)': fee,
        });
        await dialog.getByRole('button', { name: 'Guardar' }).click();
        await dialog.waitFor({ state: 'detached', ...WAIT });
      }
      await page.getByTestId('residences-summary').filter({ hasText: '3 residencias registradas' }).waitFor(WAIT);
      assert.deepEqual(await houses(page), ['A2', 'A10', 'b1']);
      const a2 = (await rowOf(page, 'A2').locator('td').allTextContents()).map((s) => s.trim());
      assert.equal(a2[1], 'Inversiones Álamo');
      assert.match(a2[4], /45[.,]50/);
      assert.equal(a2[5], 'active');
      assert.equal(a2[6], state.admin.email);

      // The same house again, typed key by key: the store refuses, and the house field says
      // in Spanish that the house is taken.
      await page.getByRole('button', { name: 'Nueva Residencia' }).click();
      const dialog = page.getByRole('dialog', { name: 'Nueva Residencia' });
      await typeForm(dialog, { 'Casa (ID)': 'A 2', Propietario: 'Otro', Email: `otro.${run}@example.com`, 'Cuota Mensual ($)': '0' });
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.getByText('La cuota mensual debe ser mayor a cero').waitFor(WAIT);
      const fee = dialog.getByLabel('Cuota Mensual ($)', { exact: true });
      await fee.press('Backspace');
      await fee.pressSequentially('10');
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.getByText('Ya existe una residencia con esta casa.').waitFor(WAIT);
      assert.equal(await dialog.getByLabel('Casa (ID)', { exact: true }).getAttribute('aria-invalid'), 'true');
      assert.equal(await dialog.getByText(/dynamodb|conflict|already/i).count(), 0);
      assert.equal(await dialog.getByText('No se pudo guardar la residencia.').count(), 0);
      await dialog.getByRole('button', { name: 'Cancelar' }).click();
      await dialog.waitFor({ state: 'detached', ...WAIT });
      await signOut(page);
    },
  },
  {
    name: 'the administrator searches, edits, deactivates and deletes',
    async run(t) {
      const { page } = t;
      await signIn(t, state.admin);
      await openResidences(page);
      await page.getByRole('table').waitFor(WAIT);

      const search = page.getByPlaceholder('Buscar por casa o propietario...');
      await typeInto(search, 'ruiz');
      await page.getByTestId('residences-summary').filter({ hasText: 'Mostrando 1 de 3 residencias' }).waitFor(WAIT);
      assert.deepEqual(await houses(page), ['b1']);
      await page.getByRole('button', { name: 'Limpiar' }).click();

      await rowOf(page, 'A10').getByRole('button', { name: 'Editar' }).click();
      const edit = page.getByRole('dialog', { name: 'Editar Residencia' });
      await edit.getByText('Modifica los datos de A10.').waitFor(WAIT);
      await typeForm(edit, { Propietario: 'Ana Pérez de Ruiz', Celular: '6000-1234' });
      await edit.getByRole('button', { name: 'Guardar' }).click();
      await edit.waitFor({ state: 'detached', ...WAIT });
      await rowOf(page, 'A10').getByRole('cell', { name: 'Ana Pérez de Ruiz' }).waitFor(WAIT);
      await rowOf(page, 'A10').getByRole('cell', { name: '60001234' }).waitFor(WAIT);

      await rowOf(page, 'A10').getByRole('button', { name: 'Dar de Baja' }).click();
      const deactivate = page.getByRole('alertdialog', { name: 'Dar de Baja' });
      const text = await deactivate.textContent();
      assert.match(text, /¿Estás seguro de dar de baja la residencia A10 de Ana Pérez de Ruiz\?/);
      assert.match(text, /La residencia quedará marcada como inactiva\./);
      assert.doesNotMatch(text, /editar|revertir|reactivar/i);
      await deactivate.getByRole('button', { name: 'Sí, dar de baja' }).click();
      await deactivate.waitFor({ state: 'detached', ...WAIT });
      await rowOf(page, 'A10').getByRole('cell', { name: 'inactive' }).waitFor(WAIT);

      await rowOf(page, 'A10').getByRole('button', { name: 'Eliminar' }).click();
      const del = page.getByRole('alertdialog', { name: 'Eliminar Residencia' });
      await del.getByRole('button', { name: 'Sí, eliminar' }).click();
      await del.waitFor({ state: 'detached', ...WAIT });
      await page.getByTestId('residences-summary').filter({ hasText: '2 residencias registradas' }).waitFor(WAIT);
      assert.deepEqual(await houses(page), ['A2', 'b1']);
      await signOut(page);
    },
  },
  {
    name: 'a treasurer sees the residences without any action, and the back end refuses a create',
    async run(t) {
      const { page } = t;
      await signIn(t, state.treasurer);
      await openResidences(page);
      await page.getByRole('table').waitFor(WAIT);
      assert.deepEqual(await houses(page), ['A2', 'b1']);
      assert.equal(await page.getByRole('button', { name: 'Nueva Residencia' }).count(), 0);
      assert.equal(await page.getByRole('columnheader', { name: 'Acciones' }).count(), 0);
      assert.equal(await page.getByRole('button', { name: 'Editar' }).count(), 0);
      const refused = await callAs(page, '', 'ResidenceController', 'CreateResidence', { houseId: 'Z9', ownerName: 'x', monthlyFee: 100 });
      assert.equal(refused, 'forbidden');
      await signOut(page);
    },
  },
];
