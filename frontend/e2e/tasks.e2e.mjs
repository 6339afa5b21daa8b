// The background task panel in a real browser, against tolvia-serve and the local cloud
// services: an administrator registers one month for 30 houses at once (two of them paid
// already) and sends a communication to the same houses; the panel shows each job while it
// runs, then its summary, which leads to the job's page and goes after six seconds.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  currentMonth,
  fixture,
  member,
  openFromNavigation as navigate,
  openPaymentDialog,
  openPayments,
  pickMonth,
  queuedMails,
  signIn,
  typeInto,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const HOUSES = Array.from({ length: 30 }, (_, i) => `T${i + 1}`);
const run = randomBytes(4).toString('hex');
const domain = `tareas-${run}.example.com`;
const admin = { email: `tareas.admin.${run}@example.com`, name: 'Admin Tareas', password: `Tar${run}Aa1!` };

/**
 * Keeps, in the page, every distinct text that a panel entry showed, in order, and for each
 * of `labels` when a finished entry with that text was first shown and when none was left
 * (the page's own clock, so that how long the test takes to look does not count).
 */
async function recordPanel(page, labels) {
  await page.evaluate((labels) => {
    window.__panel = [];
    window.__finished = Object.fromEntries(labels.map((l) => [l, {}]));
    const seen = new Set();
    const look = () => {
      const now = performance.now();
      const finished = [...document.querySelectorAll('[data-testid="task-finished"]')].map((el) => el.innerText);
      for (const [label, span] of Object.entries(window.__finished)) {
        const shown = finished.some((text) => text.includes(label));
        if (shown && span.shown === undefined) span.shown = now;
        if (!shown && span.shown !== undefined && span.gone === undefined) span.gone = now;
      }
      for (const el of document.querySelectorAll('[data-testid^="task-"]')) {
        const text = el.innerText.replace(/\s+/g, ' ').trim();
        const cancel = [...el.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Cancelar');
        const key = `${el.dataset.testid}|${text}|${cancel}`;
        if (seen.has(key)) continue;
        seen.add(key);
        window.__panel.push({ kind: el.dataset.testid, text, cancel });
      }
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  }, labels);
}

const recorded = (page) => page.evaluate(() => window.__panel);
const panel = (page) => page.getByRole('region', { name: 'Tareas en segundo plano' });
const finishedEntry = (page, label) => panel(page).getByTestId('task-finished').filter({ hasText: label });

/**
 * Waits until the entry goes and checks, on the page's clock, that it was listed for most of
 * its six seconds (a late render may shorten what shows of them, never a fault-free early end).
 */
async function expectGoesAfterItsLifetime(page, entry, label) {
  await entry.waitFor({ state: 'detached', timeout: 30_000 });
  const span = await page.evaluate((label) => window.__finished[label], label);
  assert.ok(span.shown !== undefined && span.gone !== undefined, `${label}: ${JSON.stringify(span)}`);
  assert.ok(span.gone - span.shown >= 3000, `the finished entry went after ${Math.round(span.gone - span.shown)} ms, before its six seconds`);
}

export const tests = [
  {
    name: 'a bulk registration and a communication in the panel: running, their summaries, gone after six seconds',
    async run(t) {
      const { page } = t;
      const tenant = fixture('community', `Tareas ${run}`).tenantId;
      member(tenant, admin, 'admin');
      fixture('residence', tenant, HOUSES.join(','), 'Dueño {house}', `{house}@${domain}`, '5000');

      await signIn(t, admin);
      const { year } = currentMonth();
      fixture('payment', tenant, 'T1', `${year}-01`, '5000', 'confirmed');
      fixture('payment', tenant, 'T2', `${year}-01`, '5000', 'confirmed');
      await recordPanel(page, ['Registro masivo de pagos', 'Comunicaciones masivas']);

      // One month, every house: a background run the panel follows.
      await openPayments(page);
      const dialog = await openPaymentDialog(page);
      await dialog.getByRole('checkbox', { name: /^Seleccionar todas/ }).check();
      await pickMonth(dialog, 'Mes', 0);
      await dialog.getByRole('button', { name: `Registrar ${HOUSES.length} pagos` }).click();

      const bulk = finishedEntry(page, 'Registro masivo de pagos');
      await bulk.waitFor(WAIT);
      assert.match(await bulk.innerText(), /28 pago\(s\) registrado\(s\), 2 ya existían/);
      assert.match(await bulk.innerText(), /Click para ver →/);
      const whileRunning = (await recorded(page)).filter((e) => e.kind === 'task-running');
      assert.ok(whileRunning.length > 0, 'the running registration was never shown');
      for (const e of whileRunning) {
        assert.match(e.text, /^Registrando pagos\.\.\. ?En proceso\.\.\. ?\d+ de 30( — T\d+ \(\d{4}-01\))?$/);
        assert.equal(e.cancel, false, 'a bulk registration offers no cancel');
      }

      // The summary leads back to the payments page.
      await navigate(page, 'Dashboard', '/dashboard');
      await bulk.getByText('Click para ver →').click();
      await page.waitForURL((url) => url.pathname === '/payments', WAIT);
      await expectGoesAfterItsLifetime(page, bulk, 'Registro masivo de pagos');

      // A communication to every house, through the wizard.
      await navigate(page, 'Comunicaciones', '/communications');
      await page.getByRole('tab', { name: 'Enviar' }).click();
      await page.getByRole('button', { name: 'Nueva comunicación' }).first().click();
      await page.getByLabel('Seleccionar todos los destinatarios visibles').check();
      await page.getByRole('button', { name: 'Siguiente' }).click();
      await typeInto(page.getByLabel('Asunto'), 'Aviso para {{houseID}}');
      await typeInto(page.getByLabel('Mensaje'), 'Hola {{ownerName}}, hay asamblea el lunes.');
      await page.getByRole('button', { name: 'Siguiente' }).click();
      await page.getByRole('button', { name: 'Enviar comunicación' }).click();

      const sent = finishedEntry(page, 'Comunicaciones masivas');
      await sent.waitFor(WAIT);
      assert.match(await sent.innerText(), /30 comunicación\(es\) enviada\(s\)/);
      const sending = (await recorded(page)).filter((e) => e.kind === 'task-running' && e.text.startsWith('Enviando comunicaciones...'));
      assert.ok(sending.length > 0, 'the running communication was never shown');
      for (const e of sending) {
        assert.equal(e.cancel, true, `no "Cancelar" beside ${JSON.stringify(e.text)}`);
        assert.ok(!e.text.includes('En proceso...'));
        assert.match(e.text, /^Enviando comunicaciones\.\.\. ?Cancelar( ?\d+ de 30)?$/);
      }
      await expectGoesAfterItsLifetime(page, sent, 'Comunicaciones masivas');
      // With nothing left to list the panel goes too.
      await panel(page).waitFor({ state: 'detached', timeout: 10_000 });

      // The jobs' e-mails are on the queue (and leave it, so that no later road meets them):
      // 28 receipts and 30 communications.
      const mails = queuedMails(domain, 58);
      const notices = mails.filter((m) => m.subject?.startsWith('Aviso para '));
      assert.equal(notices.length, 30);
      assert.equal(mails.length - notices.length, 28);
    },
  },
];
