// Signing out and in as someone else on the same window, in a real browser against
// tolvia-serve and the local cloud services: the next person finds nothing of the last one's
// reports, task panel or pages, and the back end refuses them the last one's workbook; a
// report is cancelled at once, before and after its generate call has answered; the sign-in
// form sends nothing without credentials; a treasurer's welcome points only to what a
// treasurer can open.
//
// The window is never reloaded between two people: what one session left in memory is
// what the next one must not see. Records are made with the sign-in fixtures with unique
// names; the tests run in order and share them.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  answerOf,
  callAs,
  closeWelcome,
  FIGURES_WAIT,
  fixture,
  member,
  openFromNavigation,
  person,
  recordDelivered,
  setNewPassword,
  signInHere,
  signOut,
  typeInto,
  watchCalls,
  welcomeDialog,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const NOT_HELD = 'el reporte ya no está disponible: genérelo de nuevo';

const run = randomBytes(4).toString('hex');
const state = {
  uno: { name: `Salida Uno ${run}` },
  dos: { name: `Salida Dos ${run}` },
  adminUno: person('salida', run, 'uno', 'Admin uno'),
  adminDos: person('salida', run, 'dos', 'Admin dos'),
  treasurerUno: person('salida', run, 'tes', 'Tesorera tes'),
};

function setUp() {
  if (state.uno.id) return;
  state.uno.id = fixture('community', state.uno.name).tenantId;
  state.dos.id = fixture('community', state.dos.name).tenantId;
  member(state.uno.id, state.adminUno, 'admin');
  member(state.dos.id, state.adminDos, 'admin');
  member(state.uno.id, state.treasurerUno, 'treasurer');
  fixture('residence', state.uno.id, 'U1,U2', 'Dueño {house}', `{house}@uno-${run}.example.com`, 5000);
  fixture('residence', state.dos.id, 'D7', 'Dueña {house}', `{house}@dos-${run}.example.com`, 4000);
}

/** How many running and finished jobs the task panel lists. */
async function taskEntries(page) {
  return (await page.getByTestId('task-running').count()) + (await page.getByTestId('task-finished').count());
}

const card = (page, title) => page.getByRole('region', { name: title });

/** Takes a report card to ready; answers its generation's identifier. */
async function generateReady(page, title, method) {
  const c = card(page, title);
  const { generationId } = await answerOf(page, method, () => c.getByRole('button', { name: 'Generar Excel' }).click());
  await c.getByText('Listo', { exact: true }).waitFor(WAIT);
  return generationId;
}

/** Both report cards offer a new generation and nothing of an earlier one. */
async function expectCardsEmpty(page) {
  for (const title of ['Estado de Cobranza', 'Estado de Resultados']) {
    const c = card(page, title);
    await c.getByRole('button', { name: 'Generar Excel' }).waitFor(WAIT);
    assert.equal(await c.getByText('Listo', { exact: true }).count(), 0, `${title}: nothing ready`);
    assert.equal(await c.getByRole('button', { name: 'Descargar' }).count(), 0, `${title}: nothing to download`);
  }
}

/** Waits until the interface has been given the generation's last event ("…:ready" or "…:error"). */
async function waitForEnd(page, generationId) {
  await page.waitForFunction(
    (id) => window.__delivered.some((e) => e.generationId === id && !e.name.endsWith(':progress')),
    generationId,
    WAIT,
  );
}

/** Holds the page's next call of one method until the answered function is called. */
async function holdCalls(page, method) {
  let release;
  const gate = new Promise((resolve) => {
    release = resolve;
  });
  let passed;
  const through = new Promise((resolve) => {
    passed = resolve;
  });
  const handler = async (route) => {
    const held = route.request().postDataJSON()?.method === method;
    if (held) await gate;
    await route.continue();
    if (held) passed();
  };
  await page.route('**/bridge/call', handler);
  return async () => {
    release();
    await through;
    await page.unroute('**/bridge/call', handler);
  };
}

export const tests = [
  {
    name: 'the next community’s administrator on the same window finds nothing of the last one’s, and is refused the workbook',
    async run(t) {
      const { page } = t;
      setUp();
      const watched = watchCalls(page);
      await t.open('/login');
      await signInHere(page, state.adminUno);
      await openFromNavigation(page, 'Residencias', '/residences');
      await page.getByText('Dueño U1').first().waitFor(WAIT);
      await openFromNavigation(page, 'Reportes', '/reports');
      const income = await generateReady(page, 'Estado de Resultados', 'GenerateIncomeStatement');
      const collection = await generateReady(page, 'Estado de Cobranza', 'GenerateDelinquencyReport');
      assert.equal(await callAs(page, watched.token(), 'ReportController', 'DownloadReport', { generationId: income }), 'ok');
      await signOut(page);

      await signInHere(page, state.adminDos);
      assert.equal(await taskEntries(page), 0, 'no task panel entries');
      await openFromNavigation(page, 'Reportes', '/reports');
      await expectCardsEmpty(page);
      const other = watched.token();
      for (const generationId of [income, collection]) {
        assert.equal(await callAs(page, other, 'ReportController', 'DownloadReport', { generationId }), NOT_HELD);
      }
      await openFromNavigation(page, 'Residencias', '/residences');
      await page.getByText('Dueña D7').first().waitFor(WAIT);
      assert.equal(await page.getByText('Dueño U1').count(), 0, 'no house of the last community');
      await signOut(page);
    },
  },
  {
    name: 'a treasurer after an administrator of the same community finds none of the administrator’s reports',
    async run(t) {
      const { page } = t;
      setUp();
      const watched = watchCalls(page);
      await t.open('/login');
      await signInHere(page, state.adminUno);
      await openFromNavigation(page, 'Reportes', '/reports');
      const collection = await generateReady(page, 'Estado de Cobranza', 'GenerateDelinquencyReport');
      await openFromNavigation(page, 'Pagos', '/payments');
      await page.getByRole('button', { name: 'Detallado' }).click();
      await page.getByRole('list', { name: 'Residencias' }).getByRole('button', { name: /^U1/ }).click();
      const strip = page.getByRole('region', { name: 'Estado de Cuenta' });
      const { generationId: account } = await answerOf(page, 'GenerateAccountStatement', () =>
        strip.getByRole('button', { name: 'Generar Excel' }).click(),
      );
      await strip.getByText('Reporte generado correctamente').waitFor(WAIT);
      await signOut(page);

      await signInHere(page, state.treasurerUno);
      await openFromNavigation(page, 'Pagos', '/payments');
      await page.getByRole('button', { name: 'Detallado' }).click();
      await page.getByRole('list', { name: 'Residencias' }).getByRole('button', { name: /^U1/ }).click();
      await strip.getByRole('button', { name: 'Generar Excel' }).waitFor(WAIT);
      assert.equal(await strip.getByRole('button', { name: 'Descargar' }).count(), 0);
      await openFromNavigation(page, 'Reportes', '/reports');
      await expectCardsEmpty(page);
      const treasurer = watched.token();
      for (const generationId of [collection, account]) {
        assert.equal(await callAs(page, treasurer, 'ReportController', 'DownloadReport', { generationId }), NOT_HELD);
      }

      // The treasurer's own report downloads.
      await generateReady(page, 'Estado de Resultados', 'GenerateIncomeStatement');
      const [file] = await Promise.all([
        page.waitForEvent('download', WAIT),
        card(page, 'Estado de Resultados').getByRole('button', { name: 'Descargar' }).click(),
      ]);
      assert.match(file.suggestedFilename(), /^estado_resultados_\d{4}-\d{2}_\d{4}-\d{2}\.xlsx$/);
      await signOut(page);
    },
  },
  {
    name: 'a report cancelled before its generate call answers is idle at once and stays so',
    async run(t) {
      const { page } = t;
      setUp();
      await recordDelivered(page);
      const watched = watchCalls(page);
      await t.open('/login');
      await signInHere(page, state.treasurerUno);
      await openFromNavigation(page, 'Reportes', '/reports');
      const income = card(page, 'Estado de Resultados');
      const release = await holdCalls(page, 'GenerateIncomeStatement');
      await income.getByRole('button', { name: 'Generar Excel' }).click();
      await income.getByRole('button', { name: 'Cancelar generación' }).click();
      // The generate call is still held: the card is idle without its answer.
      await income.getByRole('button', { name: 'Generar Excel' }).waitFor(WAIT);
      assert.equal(watched.of('CancelGeneration').length, 0);

      const [cancel] = await Promise.all([
        page.waitForRequest((r) => r.url().endsWith('/bridge/call') && r.postDataJSON()?.method === 'CancelGeneration', WAIT),
        release(),
      ]);
      const { generationId } = cancel.postDataJSON().args[0];
      assert.match(generationId, /^INC-\d+$/);
      await waitForEnd(page, generationId);
      await income.getByRole('button', { name: 'Generar Excel' }).waitFor(WAIT);
      assert.equal(await income.getByText('Listo', { exact: true }).count(), 0);
      assert.equal(await taskEntries(page), 0, 'neither running nor finished in the task panel');
      await signOut(page);
    },
  },
  {
    name: 'a report cancelled after its generate call answered is idle at once and its later events change nothing',
    async run(t) {
      const { page } = t;
      setUp();
      await recordDelivered(page);
      await t.open('/login');
      await signInHere(page, state.treasurerUno);
      await openFromNavigation(page, 'Reportes', '/reports');
      const collection = card(page, 'Estado de Cobranza');
      await page.evaluate(() => {
        window.__holdEvents = true;
      });
      const { generationId } = await answerOf(page, 'GenerateDelinquencyReport', () =>
        collection.getByRole('button', { name: 'Generar Excel' }).click(),
      );
      const release = await holdCalls(page, 'CancelGeneration');
      const [cancel] = await Promise.all([
        page.waitForRequest((r) => r.url().endsWith('/bridge/call') && r.postDataJSON()?.method === 'CancelGeneration', WAIT),
        collection.getByRole('button', { name: 'Cancelar generación' }).click(),
      ]);
      assert.equal(cancel.postDataJSON().args[0].generationId, generationId);
      // The cancel call is still held: the card is idle without its answer.
      await collection.getByRole('button', { name: 'Generar Excel' }).waitFor(WAIT);

      await release();
      await page.evaluate(() => window.__releaseEvents());
      await waitForEnd(page, generationId);
      assert.equal(await collection.getByText('Listo', { exact: true }).count(), 0, 'the late events do not revive it');
      assert.equal(await collection.getByRole('button', { name: 'Descargar' }).count(), 0);
      await signOut(page);
    },
  },
  {
    name: 'a sign-in form without e-mail or password is refused on the card and nothing is sent',
    async run(t) {
      const { page } = t;
      const watched = watchCalls(page);
      await t.open('/login');
      const send = page.getByRole('button', { name: 'Iniciar Sesión' });
      const email = page.getByLabel('Email');
      const password = page.getByLabel('Contraseña', { exact: true });
      const cases = [
        ['', ''],
        ['nadie@example.com', ''],
        ['', 'Secreta1!'],
        ['   ', 'Secreta1!'],
      ];
      for (const [mail, secret] of cases) {
        await typeInto(email, mail);
        await typeInto(password, secret);
        await send.click();
        await page.getByRole('alert').filter({ hasText: 'Ingresa tus credenciales para continuar' }).waitFor(WAIT);
        assert.equal(new URL(page.url()).pathname, '/login');
      }
      assert.deepEqual(watched.of('Login'), [], 'no sign-in call reached the back end');
    },
  },
  {
    name: 'a treasurer’s first welcome points only to what a treasurer can open',
    async run(t) {
      const { page } = t;
      setUp();
      const newcomer = person('salida', run, 'nuevo', 'Tesorero nuevo');
      member(state.uno.id, newcomer, 'treasurer', 'temporary');
      await t.open('/login');
      await signInHere(page, newcomer, { dashboard: false });
      await setNewPassword(page, `Nueva${run}Bb2!`);
      await page.waitForURL((url) => url.pathname === '/dashboard', WAIT);

      const welcome = welcomeDialog(page, newcomer.name);
      await welcome.waitFor(FIGURES_WAIT);
      const pages = await welcome.locator('li strong').allTextContents();
      assert.deepEqual(pages, ['Libro Mayor']);
      await closeWelcome(welcome);
      await signOut(page);
    },
  },
];
