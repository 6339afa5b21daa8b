// The sign-in road in a real browser, against tolvia-serve and the local cloud services:
// an administrator's first sign-in with a new password, MFA enrolment and a sign-in with
// a code, an invitation that a treasurer accepts, and a community switch.
//
// The records (communities, user-pool accounts, memberships) are made by
// signin_fixtures.py on the services named by TOLVIA_SERVICES_ENV, with unique names.
// The tests run in order and share those records.

import assert from 'node:assert/strict';
import { createHmac, randomBytes } from 'node:crypto';
import {
  checkAccessibility,
  fixture,
  member,
  openFromNavigation,
  pageScrollsSideways,
  reachDashboard,
  setNewPassword,
  signIn,
  signOut,
  typeInto,
} from './session.mjs';

const WAIT = { timeout: 20_000 };

// RFC 6238 code (SHA-1, 6 digits, 30 s) of a base32 secret.
function base32Decode(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const ch of text.toUpperCase().replace(/=+$/, '')) {
    const v = alphabet.indexOf(ch);
    if (v < 0) throw new Error(`not base32: ${text}`);
    bits += v.toString(2).padStart(5, '0');
  }
  const bytes = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) bytes.push(parseInt(bits.slice(i, i + 8), 2));
  return Buffer.from(bytes);
}

function totp(secret, seconds = Date.now() / 1000) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(seconds / 30)));
  const mac = createHmac('sha1', base32Decode(secret)).update(counter).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const value = (mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000;
  return String(value).padStart(6, '0');
}

// A code that stays valid for at least fifteen seconds more, time for a busy machine to
// type and send it (the pool checks the current step only).
async function freshCode(secret) {
  const intoStep = (Date.now() / 1000) % 30;
  if (intoStep > 15) await new Promise((r) => setTimeout(r, (30 - intoStep + 0.5) * 1000));
  return totp(secret);
}

const run = randomBytes(4).toString('hex');
const state = {
  admin: { email: `admin.${run}@example.com`, name: 'Admin E2E', password: `Temp${run}Aa1!`, newPassword: `Nueva${run}Aa1!` },
  treasurer: { email: `tesorera.${run}@example.com`, name: 'Tesorera E2E', password: `Teso${run}Aa1!` },
  alpha: { name: `Comunidad Alfa ${run}` },
  beta: { name: `Comunidad Beta ${run}` },
  gamma: { name: `Comunidad Gamma ${run}` },
  mfaSecret: null,
};

/** The administrator once the first sign-in has set the new password. */
const renewedAdmin = { email: state.admin.email, password: state.admin.newPassword };
/** A sign-in whose next step (a new password, a code, a choice of community, the dashboard) the test takes. */
const ASKING = { wait: WAIT, dashboard: false };
/** A sign-out that the back end's session follows: with no token in the request, a guarded call is refused. */
const EVERYWHERE = { wait: WAIT, backEnd: true };

/** A six-digit code that is not `code`: each digit moved on by one. */
function wrongCode(code) {
  return [...code].map((digit) => String((Number(digit) + 1) % 10)).join('');
}

async function answerCode(page) {
  const field = page.getByLabel('Código de verificación');
  await field.waitFor(WAIT);
  await typeInto(field, await freshCode(state.mfaSecret));
  await page.getByRole('button', { name: 'Verificar', exact: true }).click();
}

async function expectDashboard(page) {
  await page.waitForURL((url) => url.pathname === '/dashboard', WAIT);
  await page.getByRole('heading', { name: 'Dashboard' }).first().waitFor(WAIT);
}

async function chooseCommunity(page, name) {
  await page.waitForURL((url) => url.pathname === '/select-community', WAIT);
  await page.getByRole('button', { name: new RegExp(name) }).click();
  await expectDashboard(page);
}

export const tests = [
  {
    name: 'an administrator signs in the first time, sets a new password and reaches the dashboard',
    async run(t) {
      const { page } = t;
      state.alpha.id = fixture('community', state.alpha.name).tenantId;
      state.beta.id = fixture('community', state.beta.name).tenantId;
      state.gamma.id = fixture('community', state.gamma.name).tenantId;
      member(state.alpha.id, state.admin, 'admin', 'temporary');
      member(state.gamma.id, state.treasurer, 'treasurer');

      await signIn(t, state.admin, ASKING);
      await setNewPassword(page, state.admin.newPassword, { confirmed: '✓ La contraseña cumple todos los requisitos' });
      // The first sign-in ends with the welcome dialog over the dashboard, once its figures load.
      await reachDashboard(page, { welcome: state.admin.name, wait: WAIT });
      await page.getByText(state.admin.name).first().waitFor(WAIT);
      await signOut(page, EVERYWHERE);
    },
  },
  {
    name: 'the administrator enrols in MFA, signs out and signs in again with a code',
    async run(t) {
      const { page } = t;
      await signIn(t, renewedAdmin, ASKING);
      await expectDashboard(page);
      await openFromNavigation(page, 'Configuración', '/settings');
      await page.getByRole('tab', { name: 'Seguridad' }).click();
      await page.getByRole('button', { name: 'Activar MFA' }).click();
      const secret = page.getByTestId('mfa-secret');
      await secret.waitFor(WAIT);
      state.mfaSecret = (await secret.textContent()).trim();
      await page.getByRole('img', { name: 'Código QR para autenticación de dos factores' }).waitFor(WAIT);
      await typeInto(page.getByLabel('Código de verificación'), await freshCode(state.mfaSecret));
      await page.getByRole('button', { name: 'Verificar y Activar' }).click();
      await page.getByText('MFA Activo').waitFor(WAIT);
      await signOut(page, EVERYWHERE);

      // A second community for the administrator: the next sign-in asks which one.
      fixture('membership', state.beta.id, state.admin.email, state.admin.name, 'admin');
      await signIn(t, renewedAdmin, ASKING);
      await page.getByText('Verificación en dos pasos').waitFor(WAIT);
      await checkAccessibility(page, 'the code card');
      // A mistyped code: the pool refuses it and the card says so in its own words; the right
      // code then goes through.
      await typeInto(page.getByLabel('Código de verificación'), wrongCode(await freshCode(state.mfaSecret)));
      await page.getByRole('button', { name: 'Verificar', exact: true }).click();
      await page.getByText('El código no es válido o ya expiró.').waitFor(WAIT);
      await checkAccessibility(page, 'the code card with a refusal');
      await answerCode(page);
      await chooseCommunity(page, state.alpha.name);
    },
  },
  {
    name: 'the administrator invites a treasurer of another community',
    async run(t) {
      const { page } = t;
      await signIn(t, renewedAdmin, ASKING);
      await answerCode(page);
      await chooseCommunity(page, state.alpha.name);
      await openFromNavigation(page, 'Staff', '/staff');
      await page.getByText('Personal', { exact: true }).waitFor(WAIT);
      await page.getByRole('button', { name: 'Invitar' }).click();
      const dialog = page.getByRole('dialog');
      await typeInto(dialog.getByLabel('Nombre'), state.treasurer.name);
      await typeInto(dialog.getByLabel('Email'), state.treasurer.email);
      await dialog.getByLabel('Rol').selectOption('treasurer');
      await dialog.getByRole('button', { name: 'Enviar Invitación' }).click();
      await dialog.waitFor({ state: 'detached', ...WAIT });
      const pending = page.locator(`tr[data-email="${state.treasurer.email}"]`);
      await pending.waitFor(WAIT);
      assert.match(await pending.textContent(), /Tesorero/);
      await signOut(page, EVERYWHERE);
    },
  },
  {
    name: 'at the smallest window the staff tables keep their actions within reach, long e-mails cut',
    async run(t) {
      const { page } = t;
      await page.setViewportSize({ width: 800, height: 600 });
      await signIn(t, renewedAdmin, ASKING);
      await answerCode(page);
      await chooseCommunity(page, state.alpha.name);
      await openFromNavigation(page, 'Staff', '/staff');
      await page.getByText('Personal', { exact: true }).waitFor(WAIT);
      const long = `una.direccion.de.correo.muy.larga.sin.espacios.${run}@subdominio.ejemplo-largo.example.com`;
      await page.getByRole('button', { name: 'Invitar' }).click();
      const dialog = page.getByRole('dialog');
      await typeInto(dialog.getByLabel('Nombre'), 'Persona Con Correo Larguísimo De Nombre Completo');
      await typeInto(dialog.getByLabel('Email'), long);
      await dialog.getByRole('button', { name: 'Enviar Invitación' }).click();
      await dialog.waitFor({ state: 'detached', ...WAIT });
      const pending = page.locator(`tr[data-email="${long}"]`);
      await pending.waitFor(WAIT);

      // A table whose columns do not fit scrolls sideways inside its card: each action can
      // be scrolled into the window.
      const within = async (locator, what) => {
        await locator.scrollIntoViewIfNeeded();
        const box = await locator.boundingBox();
        assert.ok(box, `${what} is not shown`);
        assert.ok(box.x >= 0 && box.x + box.width <= 800, `${what} reaches ${box.x + box.width}px of 800`);
      };
      await within(pending.getByRole('button', { name: 'Revocar' }), 'Revocar');
      const own = page.locator(`tr[data-email="${state.admin.email}"]`);
      for (const name of ['Restablecer Contraseña', 'Cambiar Rol', 'Dar de Baja']) {
        await within(own.getByRole('button', { name }), name);
      }
      // The cell holds the whole address (and shows it on hover) but draws one line of it,
      // cut with the engine's ellipsis of a clamped line.
      const cut = await pending.locator(`span[title="${long}"]`).evaluate((el) => {
        const style = getComputedStyle(el);
        return {
          text: el.textContent,
          clamp: style.webkitLineClamp,
          oneLine: el.clientHeight <= parseFloat(style.lineHeight) * 1.5,
          cut: el.scrollHeight > el.clientHeight + 1,
        };
      });
      assert.deepEqual(cut, { text: long, clamp: '1', oneLine: true, cut: true });
      assert.deepEqual(await pageScrollsSideways(page), [], 'only a table scrolls sideways, inside its card');
      await page.setViewportSize({ width: 1280, height: 800 });
      await signOut(page, EVERYWHERE);
    },
  },
  {
    name: 'the treasurer sees and accepts the invitation, without the administrators’ entries',
    async run(t) {
      const { page } = t;
      await signIn(t, state.treasurer, ASKING);
      await expectDashboard(page);
      const nav = page.getByRole('navigation', { name: 'Navegación principal' });
      const labels = await nav.getByRole('link').allTextContents();
      for (const hidden of ['Staff', 'Importar', 'Configuración']) assert.ok(!labels.includes(hidden), `${hidden} is shown`);
      assert.ok(labels.includes('Mis Invitaciones'));

      await openFromNavigation(page, 'Mis Invitaciones', '/invitations');
      const card = page.getByRole('listitem').filter({ hasText: state.alpha.name });
      await card.waitFor(WAIT);
      assert.match(await card.textContent(), /Rol: Tesorero · Invitado por/);
      await card.getByRole('button', { name: 'Aceptar' }).click();
      await page.getByText(`Te uniste a ${state.alpha.name}.`).waitFor(WAIT);
      await card.waitFor({ state: 'detached', ...WAIT });
      // The profile is read again: the switcher now offers both communities.
      await page.getByRole('button', { name: 'Cambiar de comunidad' }).waitFor(WAIT);
      await signOut(page, EVERYWHERE);
    },
  },
  {
    name: 'the administrator switches community',
    async run(t) {
      const { page } = t;
      await signIn(t, renewedAdmin, ASKING);
      await answerCode(page);
      await chooseCommunity(page, state.alpha.name);
      const switcher = page.getByRole('button', { name: 'Cambiar de comunidad' });
      await switcher.click();
      await page.getByRole('menuitem', { name: new RegExp(state.beta.name) }).click();
      await switcher.filter({ hasText: state.beta.name }).waitFor(WAIT);
      const profile = await page.evaluate(() => window.tolvia.call('AuthController', 'GetProfile', [{ token: '' }]));
      assert.equal(profile.activeTenantId, state.beta.id);
      assert.equal(profile.tenantName, state.beta.name);
      await signOut(page, EVERYWHERE);
    },
  },
];
