// Sessions that end while someone works, in a real browser against tolvia-serve and the
// local cloud services: the membership of a treasurer is withdrawn while a payment is half
// typed; a second tab signs in while the first one has a form open; the machine's clock runs
// 17.5 hours ahead. Each time the sign-in card says why, in Spanish, and the session that
// took over is left alone.
//
// Records are made with the sign-in fixtures (signin_fixtures.py) with unique names; the
// tests run in order and share them. The clock runs ahead in a tolvia-serve of its own
// (clock_ahead.c, preloaded), so the run's server keeps the real time.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { fixture, member, signIn, watchCalls } from './session.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repoDir = resolve(here, '..', '..');
const WAIT = { timeout: 30_000 };
const run = randomBytes(4).toString('hex');

const WITHDRAWN = 'Tu acceso a la comunidad fue retirado. Si crees que es un error, consulta con un administrador.';
const REPLACED = 'Tu sesión se cerró porque se inició sesión en otra ventana o pestaña.';
const CLOCK =
  'La fecha y la hora de este equipo no coinciden con la hora real, por eso no se puede validar la sesión. Corrígelas e inicia sesión de nuevo.';
const NO_COMMUNITY = 'Tu cuenta no tiene acceso activo a ninguna comunidad. Consulta con un administrador.';

const person = (tag, role) => ({
  email: `fin.${tag}.${run}@example.com`,
  name: `${role} ${tag}`,
  password: `Fin${tag}${run}Aa1!`,
});
const state = {
  community: { name: `Sesiones ${run}` },
  admin: person('admin', 'Admin'),
  leaving: person('sale', 'Tesorera'),
  staying: person('queda', 'Tesorero'),
};

function setUp() {
  if (state.community.id) return;
  state.community.id = fixture('community', state.community.name).tenantId;
  member(state.community.id, state.admin, 'admin');
  member(state.community.id, state.leaving, 'treasurer');
  member(state.community.id, state.staying, 'treasurer');
  fixture('residence', state.community.id, 'S1,S2', 'Dueño {house}', '{house}@sesiones.example.com', 5000);
}

/** Opens the registration dialog on Pagos, chooses S1 and types an amount key by key. */
async function halfFillPayment(page, amountText) {
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('link', { name: 'Pagos', exact: true }).click();
  await page.waitForURL((url) => url.pathname === '/payments', WAIT);
  await page.getByTestId('grid-summary').filter({ hasText: 'residencias activas' }).waitFor(WAIT);
  await page.getByRole('button', { name: 'Registrar', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Registrar Pago' });
  await dialog.waitFor(WAIT);
  await dialog.getByRole('checkbox', { name: /^S1 / }).check();
  const amount = dialog.getByLabel('Monto ($)');
  await amount.click();
  await amount.press('End');
  for (let n = (await amount.inputValue()).length; n > 0; n -= 1) await amount.press('Backspace');
  await amount.pressSequentially(amountText);
  return dialog;
}

/** The sign-in card's alert, once the page is back on /login. */
async function cardSays(page) {
  await page.waitForURL((url) => url.pathname === '/login', WAIT);
  const alert = page.getByRole('alert');
  await alert.waitFor(WAIT);
  return (await alert.textContent()).trim();
}

/** Types the credentials key by key on the login page shown and sends them. */
async function signInHere(page, who) {
  await page.getByRole('button', { name: 'Iniciar Sesión' }).waitFor(WAIT);
  await page.getByLabel('Email').pressSequentially(who.email);
  await page.getByLabel('Contraseña', { exact: true }).pressSequentially(who.password);
  await page.getByRole('button', { name: 'Iniciar Sesión' }).click();
}

/** A tolvia-serve of its own with the wall clock `seconds` ahead; answers its address and a stop. */
async function serverAhead(seconds) {
  const dir = mkdtempSync(join(tmpdir(), 'tolvia-clock-'));
  const shim = join(dir, 'clock_ahead.so');
  execFileSync('cc', ['-shared', '-fPIC', '-O1', '-o', shim, join(here, 'clock_ahead.c'), '-ldl']);
  const settings = {};
  for (const raw of readFileSync(process.env.TOLVIA_SERVICES_ENV, 'utf8').split(/\r?\n/)) {
    const line = raw.trim().replace(/^export\s+/, '');
    const eq = line.indexOf('=');
    if (line && !line.startsWith('#') && eq > 0) settings[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  const program = process.env.TOLVIA_SERVE || join(repoDir, 'build', 'test', 'main', 'tolvia-serve');
  const env = {
    ...process.env,
    ...settings,
    LD_PRELOAD: shim,
    TOLVIA_TEST_CLOCK_AHEAD_SECONDS: String(seconds),
    // A sanitised build wants its runtime first among the preloaded libraries.
    ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ? `${process.env.ASAN_OPTIONS}:` : ''}verify_asan_link_order=0`,
  };
  delete env.TOLVIA_BRIDGE_TOKEN;
  const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.on('data', () => {});
  const exited = new Promise((res) => child.once('exit', res));
  const lines = createInterface({ input: child.stdout });
  const first = await Promise.race([
    new Promise((res) => lines.once('line', res)),
    exited.then((code) => {
      throw new Error(`the tolvia-serve with its clock ahead ended at start (code ${code})`);
    }),
  ]);
  lines.on('line', () => {});
  const url = new URL(first.trim());
  return {
    open(page, path) {
      const target = new URL(path, url.origin);
      target.searchParams.set('token', url.searchParams.get('token'));
      return page.goto(target.href);
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export const tests = [
  {
    name: 'a treasurer whose membership is withdrawn mid-form presses Guardar: the card says access was withdrawn',
    async run(t) {
      setUp();
      const { page } = t;
      const calls = watchCalls(page);
      await signIn(t, state.leaving);
      const dialog = await halfFillPayment(page, '42.50');
      // An administrator removes her from the community meanwhile.
      fixture('withdraw', state.community.id, state.leaving.email);
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      assert.equal(await cardSays(page), WITHDRAWN);
      assert.equal(calls.of('RegisterPayment').length, 1);
      // Signing in again is refused for the same reason, in Spanish, not as a wrong password.
      await signInHere(page, state.leaving);
      await page.getByRole('alert').filter({ hasNotText: WITHDRAWN }).waitFor(WAIT);
      assert.equal((await page.getByRole('alert').textContent()).trim(), NO_COMMUNITY);
    },
  },
  {
    name: 'a sign-in in a second tab ends the first tab’s session, which says so and leaves the second alone',
    async run(t) {
      setUp();
      const { page } = t;
      const firstCalls = watchCalls(page);
      await signIn(t, state.staying);
      const dialog = await halfFillPayment(page, '61');

      const second = await page.context().newPage();
      const secondCalls = watchCalls(second);
      try {
        const start = new URL(t.startUrl);
        const login = new URL('/login', t.origin);
        login.searchParams.set('token', start.searchParams.get('token'));
        await second.goto(login.href);
        await signInHere(second, state.admin);
        await second.waitForURL((url) => url.pathname === '/dashboard', WAIT);

        await dialog.getByRole('button', { name: 'Guardar' }).click();
        assert.equal(await cardSays(page), REPLACED);
        assert.equal(firstCalls.of('RegisterPayment').length, 1);

        // The second tab's session went on as the administrator, and the first tab's refused
        // call stored nothing for S1.
        await second.getByRole('navigation', { name: 'Navegación principal' }).getByRole('link', { name: 'Residencias', exact: true }).click();
        await second.getByTestId('residences-summary').filter({ hasText: 'residencias registradas' }).waitFor(WAIT);
        await second.getByRole('button', { name: 'Nueva Residencia' }).waitFor(WAIT);
        const token = secondCalls.token();
        const history = await second.evaluate(
          (idToken) => window.tolvia.call('PaymentController', 'GetPaymentHistory', [{ token: idToken, houseId: 'S1' }]),
          token,
        );
        assert.deepEqual(history.payments ?? [], []);
      } finally {
        await second.close();
      }
    },
  },
  {
    name: 'on a machine whose clock is 17.5 hours ahead the sign-in card says the clock is wrong',
    async run(t) {
      setUp();
      const { page } = t;
      const server = await serverAhead(17.5 * 3600);
      try {
        await server.open(page, '/login');
        await signInHere(page, state.admin);
        const alert = page.getByRole('alert');
        await alert.waitFor(WAIT);
        assert.equal((await alert.textContent()).trim(), CLOCK);
        assert.equal(new URL(page.url()).pathname, '/login');
      } finally {
        await server.stop();
      }
    },
  },
];
