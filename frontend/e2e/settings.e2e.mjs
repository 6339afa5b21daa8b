// The settings page in a real browser, against tolvia-serve and the local cloud services:
// an administrator edits the community's due day and delinquency months key by key; the
// form refuses what the community cannot hold (a fraction, a day out of range) in Spanish
// before anything is sent, and saves what it can.
//
// Records are made with the sign-in fixtures with unique names.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { fixture, member, signIn } from './session.mjs';

const WAIT = { timeout: 20_000 };

const run = randomBytes(4).toString('hex');
const state = {
  community: { name: `Ajustes ${run}` },
  admin: { email: `ajustes.admin.${run}@example.com`, name: 'Admin Ajustes', password: `Aju${run}Aa1!` },
};

/** Counts the page's bridge calls of one method from now on. */
function countCalls(page, method) {
  let count = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/bridge/call') && request.postDataJSON()?.method === method) count += 1;
  });
  return () => count;
}

/** Empties a field with Backspace, as a person does. */
async function erase(field) {
  const length = (await field.inputValue()).length;
  await field.click();
  await field.press('End');
  for (let i = 0; i < length; i += 1) await field.press('Backspace');
  assert.equal(await field.inputValue(), '');
}

export const tests = [
  {
    name: 'the settings refuse fractions and days out of range in Spanish, and save whole numbers',
    async run(t) {
      const { page } = t;
      state.community.id = fixture('community', state.community.name).tenantId;
      member(state.community.id, state.admin, 'admin');
      await signIn(t, state.admin);
      await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('link', { name: 'Configuración' }).click();
      await page.waitForURL((url) => url.pathname === '/settings', WAIT);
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
        await erase(field);
        await field.pressSequentially(typed);
        await save.click();
        await page.getByText(message, { exact: true }).waitFor(WAIT);
        assert.equal(await page.getByText(/pasos de/).count(), 0, 'no message built from an empty step');
        assert.equal(await field.getAttribute('aria-invalid'), 'true');
        assert.equal(updates(), 0, `"${typed}" is not sent`);
        await erase(field);
        await field.pressSequentially('7');
        assert.equal(await page.getByText(message, { exact: true }).count(), 0, 'the message goes once the field is edited');
      }

      await save.click();
      await page.getByText('Configuración guardada correctamente.').waitFor(WAIT);
      assert.equal(updates(), 1);
      // Read back from the community: away from the page and back.
      const nav = page.getByRole('navigation', { name: 'Navegación principal' });
      await nav.getByRole('link', { name: 'Dashboard' }).click();
      await page.waitForURL((url) => url.pathname === '/dashboard', WAIT);
      await nav.getByRole('link', { name: 'Configuración' }).click();
      await page.waitForURL((url) => url.pathname === '/settings', WAIT);
      await day.waitFor(WAIT);
      await page.waitForFunction(() => document.querySelector('#tenant-due-day')?.value === '7', null, WAIT);
      assert.equal(await months.inputValue(), '7');
    },
  },
];
