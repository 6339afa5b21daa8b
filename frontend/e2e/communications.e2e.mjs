// Communications against tolvia-serve and the local cloud services.
//
// The bridge road: an administrator (signed in through the bridge) registers 25 houses,
// seeds the built-in templates (3, then 0), edits one and sends it to every house; the
// answer comes at once, the batch's records arrive on the server's event stream, 24
// e-mails reach the queue with their placeholders filled and the house without e-mail is
// reported as failed. Then, in Chromium: a treasurer of a community without templates
// opens the page and stays signed in (nothing is seeded); an administrator gets the
// built-in templates, previews a body in the editor and sends through the wizard.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { fixture, hearEvents, member, openFromNavigation, queuedMails, signIn, signOut, typeInto } from './session.mjs';

const WAIT = { timeout: 20_000 };

const run = randomBytes(4).toString('hex');
const domain = `comm-${run}.example.com`;
const state = {
  road: { name: `Brisas ${run}` },
  page: { name: `Laureles ${run}` },
  admin: { email: `comm.admin.${run}@example.com`, name: 'Admin Comunicaciones', password: `Com${run}Aa1!` },
  pageAdmin: { email: `comm.admin2.${run}@example.com`, name: 'Admin Laureles', password: `Lau${run}Aa1!` },
  treasurer: { email: `comm.tesorera.${run}@example.com`, name: 'Tesorera', password: `Tes${run}Aa1!` },
};

/** The run's bridge token, from the server's first line. */
const bridgeToken = (t) => new URL(t.startUrl).searchParams.get('token');

/** A bound call through the bridge server, as the page makes it. */
async function call(t, object, method, ...args) {
  const res = await fetch(new URL('/bridge/call', t.origin), {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${bridgeToken(t)}` },
    body: JSON.stringify({ object, method, args }),
  });
  const answer = await res.json();
  if ('error' in answer) throw new Error(`${object}.${method}: ${answer.error}`);
  return answer.result;
}

/** Reads the server's event stream, keeping every "communication:progress" record. */
function listen(t) {
  const records = [];
  const controller = new AbortController();
  // The server registers a stream before it answers with its header: once the
  // response has come, every later event reaches this listener.
  const opened = fetch(new URL(`/bridge/events?token=${encodeURIComponent(bridgeToken(t))}`, t.origin), {
    signal: controller.signal,
  });
  const done = (async () => {
    const res = await opened;
    const decoder = new TextDecoder();
    let buffer = '';
    let name = '';
    for await (const chunk of res.body) {
      buffer += decoder.decode(chunk, { stream: true });
      let nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, nl).replace(/\r$/, '');
        buffer = buffer.slice(nl + 1);
        if (line.startsWith('event:')) name = line.slice(6).trim();
        else if (line.startsWith('data:') && name === 'communication:progress') records.push(JSON.parse(line.slice(5)));
      }
    }
  })().catch(() => {});
  return {
    records,
    ready: opened.then(() => undefined),
    async until(batchId, status) {
      const end = Date.now() + 30_000;
      while (Date.now() < end) {
        if (records.some((r) => r.batchId === batchId && r.status === status)) return records.filter((r) => r.batchId === batchId);
        await new Promise((r) => setTimeout(r, 100));
      }
      throw new Error(`no "${status}" record of ${batchId}; got ${JSON.stringify(records)}`);
    },
    stop() {
      controller.abort();
      return done;
    },
  };
}

async function openCommunications(page) {
  await openFromNavigation(page, 'Comunicaciones', '/communications');
  await page.getByRole('heading', { name: 'Comunicaciones' }).waitFor(WAIT);
}

export const tests = [
  {
    name: 'the bridge road: 25 houses, the batch on the event stream, 24 filled e-mails on the queue',
    async run(t) {
      state.road.id = fixture('community', state.road.name).tenantId;
      member(state.road.id, state.admin, 'admin');
      const login = await call(t, 'AuthController', 'Login', state.admin.email, state.admin.password);
      const token = login.idToken;
      assert.ok(token, 'signed in');
      await Promise.all(
        Array.from({ length: 25 }, (_, k) =>
          call(t, 'ResidenceController', 'CreateResidence', {
            token,
            houseId: `R${k + 1}`,
            ownerName: `Dueño ${k + 1}`,
            contactEmail: k + 1 === 4 ? '' : `r${k + 1}@${domain}`,
            phone: '',
            monthlyFee: 7500,
          }),
        ),
      );
      assert.deepEqual(await call(t, 'CommunicationController', 'SeedBuiltInTemplates', { token }), { created: 3 });
      assert.deepEqual(await call(t, 'CommunicationController', 'SeedBuiltInTemplates', { token }), { created: 0 });
      const { templates } = await call(t, 'CommunicationController', 'ListTemplates', { token });
      const reminder = templates.find((x) => x.name === 'Recordatorio de cuota');
      await call(t, 'CommunicationController', 'UpdateTemplate', {
        token,
        id: reminder.id,
        name: reminder.name,
        category: 'reminder',
        subject: 'Cuota {{houseID}} de {{tenantName}}',
        body: 'Hola {{ownerName}}: debes **{{amount}}**.',
      });

      const events = listen(t);
      await events.ready;
      const recipients = Array.from({ length: 25 }, (_, i) => ({ houseId: `R${i + 1}` }));
      const reply = await call(t, 'CommunicationController', 'SendCommunication', {
        token,
        channel: 'email',
        subject: '',
        bodyMd: '',
        templateId: reminder.id,
        recipients,
      });
      assert.match(reply.batchId, /^COMM-\d+$/);
      assert.deepEqual(reply, { batchId: reply.batchId, status: 'accepted', total: 25 });
      const records = await events.until(reply.batchId, 'completed');
      await events.stop();
      assert.equal(records[0].status, 'accepted');
      const last = records.at(-1);
      assert.equal(last.status, 'completed');
      assert.equal(last.sent, 24);
      assert.equal(last.failed, 1);
      assert.deepEqual(last.errors, [{ index: 3, houseId: 'R4', error: 'no contact email for residence' }]);

      const mails = queuedMails(domain, 24);
      assert.equal(mails.length, 24);
      const r7 = mails.find((m) => m.recipient === `r7@${domain}`);
      assert.equal(r7.subject, `Cuota R7 de ${state.road.name}`);
      assert.match(r7.message, /Hola Dueño 7: debes <strong>\$75\.00<\/strong>\./);
      assert.ok(!mails.some((m) => m.message.includes('{{')), 'every placeholder is filled');
      const progress = await call(t, 'CommunicationController', 'GetSendProgress', { token, batchId: reply.batchId });
      assert.deepEqual(progress, { batchId: reply.batchId, sent: 24, failed: 1, unconfirmed: 0, completed: true });
    },
  },
  {
    name: 'a treasurer of a community without templates sees the empty list and stays signed in',
    async run(t) {
      const { page } = t;
      state.page.id = fixture('community', state.page.name).tenantId;
      member(state.page.id, state.treasurer, 'treasurer');
      member(state.page.id, state.pageAdmin, 'admin');
      await signIn(t, state.treasurer);
      await openCommunications(page);
      // A treasurer is offered no way to create one: the back end keeps that to administrators.
      await page.getByText('No hay plantillas.', { exact: true }).waitFor(WAIT);
      assert.equal(await page.getByRole('button', { name: 'Crear plantilla' }).count(), 0);
      await page.getByRole('tab', { name: 'Morosidad' }).click();
      await page.getByText('No hay plantillas en esta categoría.').waitFor(WAIT);
      assert.equal(new URL(page.url()).pathname, '/communications', 'still signed in');
      await signOut(page);
    },
  },
  {
    name: 'an administrator gets the built-in templates, previews a body and sends through the wizard',
    async run(t) {
      const { page } = t;
      // Three houses, one without e-mail, registered through the bridge.
      const login = await call(t, 'AuthController', 'Login', state.pageAdmin.email, state.pageAdmin.password);
      const pageDomain = `laureles-${run}.example.com`;
      await Promise.all(
        [['L1', `l1@${pageDomain}`], ['L2', ''], ['L3', `l3@${pageDomain}`]].map(([house, mail]) =>
          call(t, 'ResidenceController', 'CreateResidence', {
            token: login.idToken,
            houseId: house,
            ownerName: `Dueño ${house}`,
            contactEmail: mail,
            phone: '',
            monthlyFee: 5000,
          }),
        ),
      );

      await signIn(t, state.pageAdmin);
      await openCommunications(page);
      await page.getByTestId('templates-count').filter({ hasText: '3 plantillas disponibles' }).waitFor(WAIT);
      assert.equal(await page.getByText('Sistema', { exact: true }).count(), 3);

      await page.getByRole('button', { name: 'Crear plantilla' }).first().click();
      const editor = page.getByRole('dialog', { name: 'Nueva plantilla' });
      await typeInto(editor.getByLabel('Cuerpo (Markdown)'), '# Hola {{ownerName}}\n<script>alert(1)</script> **{{amount}}**');
      const preview = editor.getByTestId('template-preview');
      await preview.locator('h1', { hasText: 'Hola' }).waitFor(WAIT);
      assert.equal(await preview.locator('script').count(), 0);
      assert.match(await preview.innerText(), /<script>alert\(1\)<\/script>/);
      assert.equal(await preview.locator('strong').innerText(), '$150.00');
      await editor.getByRole('button', { name: 'Cancelar' }).click();
      await editor.waitFor({ state: 'detached', ...WAIT });

      // The wizard: recipients, content, review, send; the page receives the batch's records.
      const heard = await hearEvents(page, ['communication:progress']);
      await page.getByRole('tab', { name: 'Enviar' }).click();
      await page.getByRole('button', { name: 'Nueva comunicación' }).first().click();
      await page
        .getByText('1 residencia no tiene correo electrónico registrado y no recibirá esta comunicación.')
        .waitFor(WAIT);
      await page.getByLabel('Seleccionar todos los destinatarios visibles').check();
      await page.getByTestId('selected-count').filter({ hasText: '2 de 2 seleccionados' }).waitFor(WAIT);
      await page.getByRole('button', { name: 'Siguiente' }).click();
      await typeInto(page.getByLabel('Asunto'), 'Corte de agua en {{houseID}}');
      await typeInto(page.getByLabel('Mensaje'), 'Hola {{ownerName}}, mañana no habrá agua.');
      await page.getByRole('button', { name: 'Siguiente' }).click();
      const review = page.getByTestId('compose-review');
      await review.getByText('2 residencias').waitFor(WAIT);
      await page.getByRole('button', { name: 'Enviar comunicación' }).click();
      await page.waitForFunction(
        () => (window.__heard ?? []).some((r) => r.status === 'completed'),
        null,
        WAIT,
      );
      const records = await heard();
      assert.equal(records[0].status, 'accepted');
      assert.deepEqual(
        { sent: records.at(-1).sent, failed: records.at(-1).failed, total: records.at(-1).total },
        { sent: 2, failed: 0, total: 2 },
      );
      const mails = queuedMails(pageDomain, 2);
      assert.deepEqual(mails.map((m) => m.subject).sort(), ['Corte de agua en L1', 'Corte de agua en L3']);
      assert.ok(mails.every((m) => m.message.includes('mañana no habrá agua')));
      await signOut(page);
    },
  },
];
