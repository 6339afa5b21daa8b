// A sign-in attempt in a second tab while the first one works, in a real browser against
// tolvia-serve and the local cloud services: a mistyped password in the second tab is
// refused there and leaves the first tab's session as it was; only the second tab's sign-in
// that succeeds ends it, and the first tab says so on its sign-in card.
//
// Records are made with the sign-in fixtures (signin_fixtures.py) with unique names.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  answerOf,
  fixture,
  member,
  navigation,
  openAt,
  openFromNavigation,
  openPayments,
  person,
  signIn,
  signInHere,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const run = randomBytes(4).toString('hex');

const REFUSED = 'Correo o contraseña incorrectos.';
const REPLACED = 'Tu sesión se cerró porque se inició sesión en otra ventana o pestaña.';

const state = {
  community: { name: `Pestañas ${run}` },
  working: person('tab', run, 'trabaja', 'Tesorera trabaja'),
  arriving: person('tab', run, 'llega', 'Admin llega'),
};

function setUp() {
  if (state.community.id) return;
  state.community.id = fixture('community', state.community.name).tenantId;
  member(state.community.id, state.working, 'treasurer');
  member(state.community.id, state.arriving, 'admin');
  fixture('residence', state.community.id, 'P1,P2', 'Dueño {house}', '{house}@pestanas.example.com', 5000);
}

/** Opens Residencias from the navigation and answers the page's list call's answer. */
function listResidences(page) {
  return answerOf(page, 'ListResidences', () => openFromNavigation(page, 'Residencias', '/residences'));
}

export const tests = [
  {
    name: 'a mistyped password in a second tab is refused there and leaves the first tab signed in; a real sign-in there ends it',
    async run(t) {
      setUp();
      const { page } = t;
      await signIn(t, state.working);
      await openPayments(page);

      const second = await page.context().newPage();
      try {
        await openAt(second, t.startUrl, '/login');
        await signInHere(second, { ...state.arriving, password: `${state.arriving.password}x` }, { dashboard: false });
        const refusal = second.getByRole('alert').filter({ hasText: REFUSED });
        await refusal.waitFor(WAIT);
        assert.equal((await second.getByRole('alert').textContent()).trim(), REFUSED);
        assert.equal(new URL(second.url()).pathname, '/login');

        // The first tab goes on working: its next call is answered, and it stays on its page.
        const listed = await listResidences(page);
        assert.deepEqual((listed?.residences ?? []).map((r) => r.houseId).sort(), ['P1', 'P2']);
        await page.getByTestId('residences-summary').filter({ hasText: '2 residencias registradas' }).waitFor(WAIT);
        assert.equal(new URL(page.url()).pathname, '/residences');
        assert.equal(await page.getByText(REPLACED).count(), 0);

        // Now the second tab signs in for real: the first tab's next call ends its session,
        // and its sign-in card says why.
        await signInHere(second, state.arriving);
        await navigation(page).getByRole('link', { name: 'Pagos', exact: true }).click();
        await page.waitForURL((url) => url.pathname === '/login', WAIT);
        const notice = page.getByRole('alert');
        await notice.waitFor(WAIT);
        assert.equal((await notice.textContent()).trim(), REPLACED);

        // The second tab's session is the one that holds.
        await openFromNavigation(second, 'Residencias', '/residences');
        await second.getByTestId('residences-summary').filter({ hasText: '2 residencias registradas' }).waitFor(WAIT);
        await second.getByRole('button', { name: 'Nueva Residencia' }).waitFor(WAIT);
      } finally {
        await second.close();
      }
    },
  },
];
