// The settings page in a real browser, against tolvia-serve and the local cloud services:
// an administrator edits the community's due day and delinquency months key by key; the
// form refuses what the community cannot hold (a fraction, a day out of range) in Spanish
// before anything is sent, and saves what it can.
//
// Records are made with the sign-in fixtures with unique names.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { countCalls, fixture, member, openFromNavigation, signIn, typeInto } from './session.mjs';

const WAIT = { timeout: 20_000 };

const run = randomBytes(4).toString('hex');
const state = {
  community: { name: `Ajustes ${run}` },
  admin: { email: `ajustes.admin.${run}@example.com`, name: 'Admin Ajustes', password: `Aju${run}Aa1!` },
};

export const tests = [
  {
    name: 'the settings refuse fractions and days out of range in Spanish, and save whole numbers',
    async run(t) {
      const { page } = t;
      state.community.id = fixture('community', state.community.name).tenantId;
      member(state.community.id, state.admin, 'admin');
      await signIn(t, state.admin);
      await openFromNavigation(page, 'Configuración', '/settings');
      const day = page.getByLabel('Día de vencimiento de cuota');
      const months = page.getByLabel('Meses de morosidad');
      await day.waitFor(WAIT);
      const updates = countCalls(page, 'UpdateTenant');
      const save = page.getByRole('button', { name: 'Guardar' });

      for (const [field, typed, message] of [
        [day, '5.5', 'Ingresa un número entero.'],
        [months, '2.5', 'Ingresa un número entero.'],
        [day, '29', 'El valor debe ser menor o igual a 28.'],
      ]) {
        await typeInto(field, typed);
        await save.click();
        await page.getByText(message, { exact: true }).waitFor(WAIT);
        assert.equal(await page.getByText(/pasos de/).count(), 0, 'no message built from an empty step');
        assert.equal(await field.getAttribute('aria-invalid'), 'true');
        assert.equal(updates(), 0, `"${typed}" is not sent`);
        await typeInto(field, '7');
        assert.equal(await page.getByText(message, { exact: true }).count(), 0, 'the message goes once the field is edited');
      }

      await save.click();
      await page.getByText('Configuración guardada correctamente.').waitFor(WAIT);
      assert.equal(updates(), 1);
      // Read back from the community: away from the page and back.
      await openFromNavigation(page, 'Dashboard', '/dashboard');
      await openFromNavigation(page, 'Configuración', '/settings');
      await day.waitFor(WAIT);
      await page.waitForFunction(() => document.querySelector('#tenant-due-day')?.value === '7', null, WAIT);
      assert.equal(await months.inputValue(), '7');
    },
  },
];
