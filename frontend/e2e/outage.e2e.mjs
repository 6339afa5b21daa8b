// The lists with the table out of reach, in a real browser against a tolvia-serve of the
// test's own whose table sits behind a relay that can be cut: each list shows its Spanish
// error alone with "Reintentar", counts nothing it did not read ("0 residencias
// registradas" would read as data gone), and reads again once the table is back; the
// settings page says in Spanish that the community's data could not be read.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  fixture,
  member,
  openFromNavigation,
  person,
  servicesSettings,
  signIn,
  startServe,
  storeRelay,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
// A call the store does not answer ends after its own retries: a guard, not a budget.
const OUTAGE_WAIT = { timeout: 90_000 };
const run = randomBytes(4).toString('hex');

/** The pages and what each shows: its failure text, and the counts that must not stand beside it. */
const PAGES = [
  {
    label: 'Residencias',
    path: '/residences',
    failure: 'No se pudieron cargar las residencias.',
    counts: /residencias registradas|No hay residencias/,
    loaded: '2 residencias registradas',
  },
  {
    label: 'Staff',
    path: '/staff',
    failure: 'No se pudo cargar el personal.',
    counts: /miembros registrados|invitaciones pendientes|No hay /,
    loaded: '1 miembros registrados',
  },
  {
    label: 'Libro Contable',
    path: '/ledger',
    failure: 'No se pudieron cargar las transacciones.',
    counts: /\d+ transacciones|No hay transacciones/,
    loaded: '0 transacciones',
  },
];

export const tests = [
  {
    name: 'with the table out of reach each list shows its error alone with Reintentar, then reads again',
    async run(t) {
      const { page } = t;
      const admin = person('corte', run, 'admin', 'Admin Corte');
      const tenant = fixture('community', `Corte Listas ${run}`).tenantId;
      member(tenant, admin, 'admin');
      fixture('residence', tenant, 'K1,K2', 'Dueño {house}', '{house}@corte.example.com', 5000);

      const relay = await storeRelay(servicesSettings().AWS_ENDPOINT_URL_DYNAMODB);
      const own = await startServe({ env: { ...servicesSettings(), AWS_ENDPOINT_URL_DYNAMODB: relay.url } });
      try {
        await signIn({ page, open: (path) => own.open(page, path) }, admin);
        for (const shown of PAGES) {
          relay.cut();
          await openFromNavigation(page, shown.label, shown.path);
          await page.getByText(shown.failure, { exact: true }).waitFor(OUTAGE_WAIT);
          await page.getByRole('button', { name: 'Reintentar' }).first().waitFor(WAIT);
          // Every list of the page has settled on its failure before the counts are looked for.
          await page.getByText(/^Cargando/).first().waitFor({ state: 'detached', ...OUTAGE_WAIT });
          assert.equal(await page.getByText(shown.counts).count(), 0, `${shown.label}: a count beside the error`);
          assert.equal(await page.getByText(/dynamodb|operation error|tenant/i).count(), 0, `${shown.label}: a store text`);

          relay.restore();
          const retry = page.getByRole('button', { name: 'Reintentar' });
          for (let i = 0; i < 4 && (await retry.count()) > 0; i += 1) await retry.first().click();
          await page.getByText(shown.loaded, { exact: true }).waitFor(OUTAGE_WAIT);
          assert.equal(await page.getByRole('button', { name: 'Reintentar' }).count(), 0, `${shown.label}: Reintentar after the retry`);
        }

        relay.cut();
        await openFromNavigation(page, 'Configuración', '/settings');
        await page.getByText('No se pudieron cargar los datos de la comunidad.', { exact: true }).waitFor(OUTAGE_WAIT);
        await page.getByText('Meses sin pagar para considerar una residencia morosa (predeterminado: 3).').waitFor(WAIT);
        assert.equal(await page.getByText(/tenant|default/i).count(), 0, 'no English on the settings page');
      } finally {
        relay.restore();
        await own.stop();
        await relay.close();
      }
    },
  },
];
