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
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  callFromPage,
  fixture,
  houseBox,
  member,
  openAt,
  openFromNavigation,
  openPaymentDialog,
  openPayments,
  person,
  servicesSettings,
  signIn,
  signInHere,
  startServe,
  typeInto,
  watchCalls,
} from './session.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const WAIT = { timeout: 30_000 };
const run = randomBytes(4).toString('hex');

const WITHDRAWN = 'Tu acceso a la comunidad fue retirado. Si crees que es un error, consulta con un administrador.';
const REPLACED = 'Tu sesión se cerró porque se inició sesión en otra ventana o pestaña.';
const CLOCK =
  'La fecha y la hora de este equipo no coinciden con la hora real, por eso no se puede validar la sesión. Corrígelas e inicia sesión de nuevo.';
const NO_COMMUNITY = 'Tu cuenta no tiene acceso activo a ninguna comunidad. Consulta con un administrador.';

const state = {
  community: { name: `Sesiones ${run}` },
  admin: person('fin', run, 'admin', 'Admin admin'),
  leaving: person('fin', run, 'sale', 'Tesorera sale'),
  staying: person('fin', run, 'queda', 'Tesorero queda'),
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
  await openPayments(page);
  const dialog = await openPaymentDialog(page);
  await houseBox(dialog, 'S1').check();
  await typeInto(dialog.getByLabel('Monto ($)'), amountText);
  return dialog;
}

/** The sign-in card's alert, once the page is back on /login. */
async function cardSays(page) {
  await page.waitForURL((url) => url.pathname === '/login', WAIT);
  const alert = page.getByRole('alert');
  await alert.waitFor(WAIT);
  return (await alert.textContent()).trim();
}

/** A tolvia-serve of its own with the wall clock `seconds` ahead; answers its address and a stop. */
async function serverAhead(seconds) {
  const dir = mkdtempSync(join(tmpdir(), 'tolvia-clock-'));
  const shim = join(dir, 'clock_ahead.so');
  execFileSync('cc', ['-shared', '-fPIC', '-O1', '-o', shim, join(here, 'clock_ahead.c'), '-ldl']);
  const server = await startServe({
    what: 'the tolvia-serve with its clock ahead',
    env: {
      ...servicesSettings(),
      LD_PRELOAD: shim,
      TOLVIA_TEST_CLOCK_AHEAD_SECONDS: String(seconds),
      // A sanitised build wants its runtime first among the preloaded libraries.
      ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ? `${process.env.ASAN_OPTIONS}:` : ''}verify_asan_link_order=0`,
    },
  }).catch((err) => {
    rmSync(dir, { recursive: true, force: true });
    throw err;
  });
  return {
    ...server,
    async stop() {
      await server.stop();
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
      await signInHere(page, state.leaving, { dashboard: false });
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
        await openAt(second, t.startUrl, '/login');
        await signInHere(second, state.admin);

        await dialog.getByRole('button', { name: 'Guardar' }).click();
        assert.equal(await cardSays(page), REPLACED);
        assert.equal(firstCalls.of('RegisterPayment').length, 1);

        // The second tab's session went on as the administrator, and the first tab's refused
        // call stored nothing for S1.
        await openFromNavigation(second, 'Residencias', '/residences');
        await second.getByTestId('residences-summary').filter({ hasText: 'residencias registradas' }).waitFor(WAIT);
        await second.getByRole('button', { name: 'Nueva Residencia' }).waitFor(WAIT);
        const history = await callFromPage(second, 'PaymentController', 'GetPaymentHistory', {
          token: secondCalls.token(),
          houseId: 'S1',
        });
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
        await signInHere(page, state.admin, { dashboard: false });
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
