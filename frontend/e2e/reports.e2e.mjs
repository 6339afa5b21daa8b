// The reports in a real browser, against tolvia-serve and the local cloud services: a
// treasurer of a seeded community opens the reports page with its period, sees a wrong
// order of months refused by the generation, takes the collection report and the income
// statement through generating to ready, downloads each workbook and e-mails it (the message
// reaches the queue with the workbook attached); then, on the payments page, the account
// statement of one house, downloaded and e-mailed to its owner.
//
// Records are made with the sign-in fixtures with unique names; the tests run in order and
// share them.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  MONTHS,
  checkAccessibility,
  clearField,
  countCalls,
  currentMonth,
  fixture,
  hearEvents,
  heardEvents,
  member,
  monthKey,
  openFromNavigation,
  pickMonth,
  signIn,
  typeInto,
} from './session.mjs';

const WAIT = { timeout: 30_000 };

const run = randomBytes(4).toString('hex');
const domain = `reportes-${run}.example.com`;
const state = {
  community: { name: `Reportes ${run}` },
  treasurer: { email: `rep.tesorera.${run}@example.com`, name: 'Tesorera Reportes', password: `Rep${run}Aa1!` },
};

/** Saves the ready workbook through "Descargar" and checks that a workbook arrived. */
async function download(page, scope, work) {
  const [file] = await Promise.all([page.waitForEvent('download', WAIT), scope.getByRole('button', { name: 'Descargar' }).click()]);
  const path = join(work, file.suggestedFilename());
  await file.saveAs(path);
  assert.equal(readFileSync(path).subarray(0, 2).toString(), 'PK', 'the download is a workbook');
  return file.suggestedFilename();
}

/** The e-mail on the queue for that recipient and subject, with its one workbook attached. */
function queuedReport(recipient, subject, fileName) {
  const mail = fixture('mail', recipient, subject);
  assert.ok(mail, `an e-mail to ${recipient} with subject "${subject}" is on the queue`);
  assert.ok(mail.message.includes('<html') || mail.message.includes('<table'), 'the body is the report HTML');
  assert.equal(mail.attachments?.length, 1);
  const [attachment] = mail.attachments;
  assert.equal(attachment.fileName, fileName);
  assert.equal(attachment.contentType, 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet');
  assert.equal(Buffer.from(attachment.data, 'base64').subarray(0, 2).toString(), 'PK');
  return mail;
}

/** Takes one report card from "Generar Excel" to ready; answers the shown file name. */
async function generate(page, title, prefix) {
  const card = page.getByRole('region', { name: title });
  await card.getByRole('button', { name: 'Generar Excel' }).click();
  await card.getByText('Reporte generado correctamente').waitFor(WAIT);
  await card.getByText('Listo', { exact: true }).waitFor(WAIT);
  const events = (await heardEvents(page)).filter((e) => e.name.startsWith(`${prefix}:`));
  const id = events.at(-1).generationId;
  const ofThis = events.filter((e) => e.generationId === id);
  assert.deepEqual(
    ofThis.slice(0, 1).map((e) => [e.name, e.status, e.percentage]),
    [[`${prefix}:progress`, 'started', 0]],
  );
  assert.equal(ofThis.at(-1).name, `${prefix}:ready`);
  assert.ok(ofThis.some((e) => e.status === 'generating'), 'progress arrived before the ready workbook');
  return { card, fileName: ofThis.at(-1).fileName };
}

export const tests = [
  {
    name: 'the reports page: period, a wrong order refused, both reports downloaded and e-mailed',
    async run(t) {
      const { page } = t;
      const { year, month } = currentMonth();
      state.community.id = fixture('community', state.community.name).tenantId;
      member(state.community.id, state.treasurer, 'treasurer');
      fixture('residence', state.community.id, 'R1,R2', 'Dueño {house}', `{house}@${domain}`, 5000);
      fixture('payment', state.community.id, 'R1', monthKey(year, 1), 5000, 'confirmed');
      const work = mkdtempSync(join(tmpdir(), 'tolvia-reports-e2e-'));
      try {
        await signIn(t, state.treasurer);
        await openFromNavigation(page, 'Reportes', '/reports');
        await page.getByRole('heading', { name: 'Reportes', level: 2 }).waitFor(WAIT);
        await page.getByText('Genere informes financieros de cobranza y estado de resultados').waitFor(WAIT);
        assert.equal((await page.getByLabel('Desde', { exact: true }).textContent()).trim(), `Ene ${year}`);
        assert.equal((await page.getByLabel('Hasta', { exact: true }).textContent()).trim(), `${MONTHS[Math.min(month - 1, 5)]} ${year}`);
        await hearEvents(page, ['report:progress', 'report:ready', 'report:error', 'income:progress', 'income:ready', 'income:error']);

        // "Desde" after "Hasta": the generation refuses the period.
        await pickMonth(page, 'Desde', 6);
        await pickMonth(page, 'Hasta', 2);
        const collection = page.getByRole('region', { name: 'Estado de Cobranza' });
        await collection.getByRole('button', { name: 'Generar Excel' }).click();
        await collection.getByRole('alert').filter({ hasText: 'la fecha de inicio debe ser anterior a la fecha final' }).waitFor(WAIT);
        await collection.getByRole('button', { name: 'Reintentar' }).click();

        await pickMonth(page, 'Desde', 0);
        const report = await generate(page, 'Estado de Cobranza', 'report');
        await report.card.getByText(report.fileName, { exact: true }).waitFor(WAIT);
        await checkAccessibility(page, 'a report ready with its e-mail box');
        assert.equal(await download(page, report.card, work), report.fileName);
        const collectionTo = `cobranza.${run}@${domain}`;
        // An address without its last part, typed key by key: refused under the field, and
        // nothing is sent (retrying could not help).
        const address = report.card.getByLabel('Correo electrónico');
        const sends = countCalls(page, 'SendReportByEmail');
        const unfinished = `cobranza.${run}@reportes-${run}`;
        await address.pressSequentially(unfinished);
        await report.card.getByRole('button', { name: 'Enviar' }).click();
        await report.card.getByText('Ingresa un correo electrónico válido, por ejemplo nombre@dominio.com.').waitFor(WAIT);
        assert.equal(await address.getAttribute('aria-invalid'), 'true');
        await checkAccessibility(page, 'a report whose address is refused');
        assert.equal(await page.getByText('No se pudo enviar el correo. Intente de nuevo.').count(), 0);
        assert.equal(sends(), 0, 'an address that cannot be one is not sent');
        await clearField(address);
        await address.pressSequentially(collectionTo);
        assert.equal(await report.card.getByText(/Ingresa un correo/).count(), 0);
        await report.card.getByRole('button', { name: 'Enviar' }).click();
        await page.getByText(`Reporte enviado a ${collectionTo}`, { exact: true }).waitFor(WAIT);
        await report.card.getByText(`Enviado a ${collectionTo}`).waitFor(WAIT);
        const mail = queuedReport(collectionTo, 'Estado de Cobranza', report.fileName);
        assert.ok(mail.message.includes('R1') && mail.message.includes('R2'), 'the collection report lists the houses');

        const income = await generate(page, 'Estado de Resultados', 'income');
        assert.equal(await download(page, income.card, work), income.fileName);
        const incomeTo = `resultados.${run}@${domain}`;
        await typeInto(income.card.getByLabel('Correo electrónico'), incomeTo);
        await income.card.getByRole('button', { name: 'Enviar' }).click();
        await page.getByText(`Reporte enviado a ${incomeTo}`, { exact: true }).waitFor(WAIT);
        queuedReport(incomeTo, 'Estado de Resultados', income.fileName);

        // "Nuevo" leaves the card ready for another generation.
        await income.card.getByRole('button', { name: 'Nuevo' }).click();
        await income.card.getByRole('button', { name: 'Generar Excel' }).waitFor(WAIT);
      } finally {
        rmSync(work, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'the account statement of a house on the payments page, downloaded and e-mailed to its owner',
    async run(t) {
      const { page } = t;
      const { year } = currentMonth();
      const work = mkdtempSync(join(tmpdir(), 'tolvia-reports-e2e-'));
      try {
        await signIn(t, state.treasurer);
        await openFromNavigation(page, 'Pagos', '/payments');
        await page.getByRole('button', { name: 'Detallado' }).click();
        await page.getByRole('list', { name: 'Residencias' }).getByRole('button', { name: /^R1/ }).click();
        const strip = page.getByRole('region', { name: 'Estado de Cuenta' });
        await strip.getByText(`Informe de pagos de R1 en ${year}`).waitFor(WAIT);
        await hearEvents(page, ['account:progress', 'account:ready', 'account:error']);

        await strip.getByRole('button', { name: 'Generar Excel' }).click();
        await strip.getByText('Reporte generado correctamente').waitFor(WAIT);
        const ready = (await heardEvents(page)).at(-1);
        assert.equal(ready.name, 'account:ready');
        assert.match(ready.generationId, /^ACC-\d+$/);
        assert.equal(await download(page, strip, work), ready.fileName);

        const owner = `r1@${domain}`;
        await strip.getByRole('button', { name: 'Enviar por correo' }).click();
        await page.getByText(`Estado de cuenta enviado a ${owner}`, { exact: true }).waitFor(WAIT);
        queuedReport(owner, 'Estado de Cuenta', ready.fileName);

        // Another house: the strip starts again for it.
        await page.getByRole('list', { name: 'Residencias' }).getByRole('button', { name: /^R2/ }).click();
        await strip.getByText(`Informe de pagos de R2 en ${year}`).waitFor(WAIT);
        await strip.getByRole('button', { name: 'Generar Excel' }).waitFor(WAIT);
      } finally {
        rmSync(work, { recursive: true, force: true });
      }
    },
  },
];
