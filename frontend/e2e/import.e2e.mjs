// The yearly payment import in a real browser, against tolvia-serve and the local cloud
// services: an administrator downloads the template, validates a 60-house workbook written
// by openpyxl, imports it (the verification finds nothing), the table holds what was
// imported, a second import of the same file skips every stored month, and the CSV report
// arrives as a file; a workbook kept by hand imports as its keeper meant it. A treasurer
// does not reach the page.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fixture, member, navigation, openFromNavigation, signIn, storedRecords, typeInto, validateImport, writeWorkbook } from './session.mjs';

const WAIT = { timeout: 30_000 };
const HOUSES = 60;
const YEAR = new Date().getFullYear() - 1;

const run = randomBytes(4).toString('hex');
const work = mkdtempSync(join(tmpdir(), 'tolvia-import-e2e-'));
const workbook = join(work, `pagos_${YEAR}.xlsx`);
const mixedBook = join(work, `mixto_${YEAR}.xlsx`);
const largeBook = join(work, `grande_${YEAR}.xlsx`);
const handBook = join(work, `a_mano_${YEAR}.xlsx`);
const LARGE = 150;
const state = {
  community: { name: `Importación ${run}` },
  admin: { email: `imp.admin.${run}@example.com`, name: 'Admin Importación', password: `Imp${run}Aa1!` },
  treasurer: { email: `imp.tesorera.${run}@example.com`, name: 'Tesorera Importación', password: `Tes${run}Aa1!` },
};

async function openImport(page) {
  await openFromNavigation(page, 'Importar', '/payments/import');
  await page.getByRole('heading', { name: 'Importar Pagos' }).waitFor(WAIT);
}

async function tile(page, label) {
  const box = page.locator('div.rounded-lg', { has: page.getByText(label, { exact: true }) }).first();
  return (await box.locator('p').nth(1).textContent()).trim();
}

/** Validates the 60-house workbook with a fee of 120. */
async function validate(page) {
  await validateImport(page, workbook, '120', YEAR);
  await page.getByText('Resultado de la validación').waitFor(WAIT);
}

async function importConfirmed(page) {
  await page.getByRole('button', { name: 'Importar', exact: true }).click();
  const dialog = page.getByRole('alertdialog');
  await dialog.getByText('Confirmar importación con advertencias').waitFor(WAIT);
  await dialog.getByRole('button', { name: 'Importar de todas formas' }).click();
  await page.getByText('Resultado de la Importación').waitFor({ timeout: 50_000 });
}

export const tests = [
  {
    name: 'the template downloads as a workbook',
    async run(t) {
      const { page } = t;
      state.community.id = fixture('community', state.community.name).tenantId;
      member(state.community.id, state.admin, 'admin');
      member(state.community.id, state.treasurer, 'treasurer');
      writeWorkbook('houses', workbook, HOUSES, YEAR);

      await signIn(t, state.admin);
      await openImport(page);

      // The file box opens the file chooser from the keyboard, on Enter as on Space.
      const box = page.getByRole('button', { name: 'Archivo Excel' });
      for (const key of ['Enter', 'Space']) {
        const [chooser] = await Promise.all([page.waitForEvent('filechooser', WAIT), box.press(key)]).catch((e) => {
          throw new Error(`${key}: ${e.message}`);
        });
        assert.ok(chooser, key);
      }

      const [template] = await Promise.all([
        page.waitForEvent('download', WAIT),
        page.getByRole('button', { name: 'plantilla de importación' }).click(),
      ]);
      assert.equal(template.suggestedFilename(), 'plantilla_importacion.xlsx');
      const saved = join(work, 'plantilla.xlsx');
      await template.saveAs(saved);
      assert.equal(readFileSync(saved).subarray(0, 2).toString(), 'PK');
    },
  },
  {
    name: 'a 60-house workbook validates with its preview and issues in Spanish',
    async run(t) {
      const { page } = t;
      await signIn(t, state.admin);
      await openImport(page);
      await validate(page);
      await page.getByText('Revise las advertencias. Puede continuar con la importación previa confirmación.').waitFor(WAIT);
      await page.getByText(`Resumen de la importación — Año ${YEAR}`).waitFor(WAIT);
      assert.equal(await tile(page, 'Filas válidas'), `${HOUSES} / ${HOUSES}`);
      assert.equal(await tile(page, 'Residencias a crear'), String(HOUSES));
      assert.equal(await tile(page, 'Pagos a crear'), String(HOUSES * 8));
      assert.equal(await tile(page, 'Filas con error'), '0');
      // Every fifth house pays May three times over: a warning each, in Spanish, and the
      // split the import will note, said beforehand.
      await page.getByText(`Advertencias (${(2 * HOUSES) / 5})`).waitFor(WAIT);
      const oversize = page.getByRole('cell', { name: /^El monto supera la cuota mensual; se dividirá en varios meses \(celda F\d+: / });
      assert.equal(await oversize.count(), HOUSES / 5);
      const split = page.getByRole('cell', { name: /^El pago de .* de mayo de \d{4} se importa dividido en 3 mes\(es\)\.$/ });
      assert.equal(await split.count(), HOUSES / 5);
      assert.equal(await page.getByRole('button', { name: 'Importar', exact: true }).isEnabled(), true);
    },
  },
  {
    name: 'the import writes every house and month, verified; the table holds them',
    async run(t) {
      const { page } = t;
      await signIn(t, state.admin);
      await openImport(page);
      await validate(page);
      await importConfirmed(page);
      await page.getByText(`${HOUSES} de ${HOUSES} filas importadas correctamente.`).waitFor(WAIT);
      await page
        .getByText('Verificación posterior a la importación: sin hallazgos. Los datos guardados coinciden con el archivo importado.')
        .waitFor(WAIT);
      assert.equal(await tile(page, 'Residencias importadas'), String(HOUSES));
      assert.equal(await tile(page, 'Pagos registrados'), String(HOUSES * 8));
      assert.equal(await tile(page, 'Registrado por'), state.admin.email);

      const stored = storedRecords(state.community.id);
      assert.equal(stored.residences.length, HOUSES);
      assert.equal(stored.residents, HOUSES);
      assert.equal(Object.keys(stored.payments).length, HOUSES * 8);
      for (let m = 5; m <= 12; m += 1) {
        const key = `5|${YEAR}-${String(m).padStart(2, '0')}`;
        assert.deepEqual(stored.payments[key], { amount: 12000, status: 'confirmed' }, key);
      }
    },
  },
  {
    name: 'a second import with "sobrescribir" off skips every stored month; the CSV report arrives as a file',
    async run(t) {
      const { page } = t;
      await signIn(t, state.admin);
      await openImport(page);
      await validate(page);
      assert.equal(await tile(page, 'Pagos a crear'), '0');
      assert.equal(await tile(page, 'Pagos a omitir'), String(HOUSES * 8));
      assert.equal(await tile(page, 'Residencias a actualizar'), String(HOUSES));
      await importConfirmed(page);
      await page.getByText('Advertencias y novedades (Registros importados con omisiones)').waitFor(WAIT);
      const locked = `Pago de mayo de ${YEAR} omitido: el pago existente está confirmado y no puede sobrescribirse.`;
      await page.getByText(locked, { exact: false }).first().waitFor(WAIT);
      assert.equal(await page.getByText(/PAYMENT_LOCKED|omitido: el pago existente está confirmed/).count(), 0, 'worded from the code');

      const [report] = await Promise.all([
        page.waitForEvent('download', WAIT),
        page.getByRole('button', { name: 'Descargar Reporte (.csv)' }).click(),
      ]);
      assert.match(report.suggestedFilename(), /^reporte_importacion_\d{4}-\d{2}-\d{2}\.csv$/);
      const path = join(work, 'reporte.csv');
      await report.saveAs(path);
      const csv = readFileSync(path, 'utf8');
      assert.ok(csv.startsWith('\uFEFF"Fila","Casa","Residente","Celular","Correo","Estado","Detalle"\r\n'));
      assert.equal(csv.split('\r\n').length, HOUSES + 1);
      assert.match(csv, /"ADVERTENCIA"/);
      assert.ok(csv.includes(locked), 'the report says what the page says');
      assert.doesNotMatch(csv, /PAYMENT_LOCKED|confirmed/);

      const stored = storedRecords(state.community.id);
      assert.equal(Object.keys(stored.payments).length, HOUSES * 8);
    },
  },
  {
    name: 'a fee below one cent is refused in Spanish; the dry run counts each row once and an e-mail without @ as invalid',
    async run(t) {
      const { page } = t;
      writeWorkbook('mixed', mixedBook, YEAR);
      await signIn(t, state.admin);
      await openImport(page);
      await validateImport(page, mixedBook, '0.001', YEAR);
      await page.getByText('Debe ingresar una cuota mensual válida.').waitFor(WAIT);
      assert.equal(await page.getByText(/default monthly fee|greater than zero/).count(), 0, 'no English text');

      await typeInto(page.getByLabel(/Cuota mensual/), '120');
      await page.getByRole('button', { name: 'Validar' }).click();
      await page.getByText('Resultado de la validación').waitFor(WAIT);
      assert.equal(await tile(page, 'Filas válidas'), '1 / 3');
      assert.equal(await tile(page, 'Filas con error'), '2');
      const warnings = page.getByRole('table').filter({ has: page.getByRole('cell', { name: /^El correo electrónico tiene un formato inválido \(celda E4: / }) });
      await warnings.first().waitFor(WAIT);
      assert.equal(await page.getByRole('cell', { name: 'No se registró un correo electrónico para esta residencia.' }).count(), 0);
      assert.equal(await page.getByRole('button', { name: 'Importar', exact: true }).isEnabled(), false);
    },
  },
  {
    name: 'a hand-kept workbook: its data sheet after the instructions, decimal commas, a month-named date and a TOTAL row',
    async run(t) {
      const { page } = t;
      writeWorkbook('handkept', handBook, YEAR);
      const community = fixture('community', `Importación a mano ${run}`).tenantId;
      const admin = { email: `imp.mano.${run}@example.com`, name: 'Admin a Mano', password: `Man${run}Aa1!` };
      member(community, admin, 'admin');
      await signIn(t, admin);
      await openImport(page);
      await validateImport(page, handBook, '85', YEAR);
      await page.getByText('Revise las advertencias. Puede continuar con la importación previa confirmación.').waitFor(WAIT);
      await page.getByText(`Resumen de la importación — Año ${YEAR}`).waitFor(WAIT);
      assert.equal(await tile(page, 'Filas con error'), '0', 'the TOTAL row blocks nothing');
      // Each warning names its cell and what it holds.
      await page.getByRole('cell', { name: 'Fila de totales: no es una casa y no se importará (celda B8: «TOTAL»).' }).waitFor(WAIT);
      await page.getByRole('cell', { name: /El monto puede leerse de dos maneras .*\(celda H5: «1,250»\)\./ }).waitFor(WAIT);
      await page.getByRole('cell', { name: /El monto supera la cuota mensual; se dividirá en varios meses \(celda G5: «1\.250,50»\)\./ }).waitFor(WAIT);
      assert.equal(await page.getByText('Falta el nombre del propietario.', { exact: false }).count(), 0);

      await importConfirmed(page);
      await page.getByText(`2 de 3 filas importadas correctamente.`).waitFor(WAIT);
      assert.equal(await tile(page, 'Omitidos'), '1');
      await page.getByText('Advertencias y novedades (Registros importados con omisiones)').waitFor(WAIT);
      await page.getByRole('cell', { name: /celda H5: «1,250»/ }).waitFor(WAIT);

      const stored = storedRecords(community);
      assert.deepEqual(stored.residences, ['1', '2']);
      assert.deepEqual(stored.payments[`1|${YEAR}-05`], { amount: 8500, status: 'confirmed' }, '"85,00" is 85.00');
      assert.deepEqual(stored.payments[`2|${YEAR}-05`], { amount: 8500, status: 'confirmed' });
      let june = 0;
      for (const [key, p] of Object.entries(stored.payments)) if (key.startsWith('1|') && key !== `1|${YEAR}-05`) june += p.amount;
      assert.equal(june, 125050, '"1.250,50" is 1,250.50 spread from June; "1,250" pays nothing');
    },
  },
  {
    name: 'a long import moves through reading, analysing, writing and verifying with its counts',
    async run(t) {
      const { page } = t;
      writeWorkbook('houses', largeBook, LARGE, YEAR);
      const community = fixture('community', `Importación grande ${run}`).tenantId;
      const admin = { email: `imp.grande.${run}@example.com`, name: 'Admin Grande', password: `Gra${run}Aa1!` };
      member(community, admin, 'admin');
      await signIn(t, admin);
      await openImport(page);
      await validateImport(page, largeBook, '120', YEAR);
      await page.getByText('Resultado de la validación').waitFor(WAIT);

      // The import's answer is held until the page has shown its last phase, so the steps
      // are seen however fast or slow the machine writes.
      let release;
      const gate = new Promise((res) => {
        release = res;
      });
      const held = async (route) => {
        if (route.request().postDataJSON()?.method !== 'ImportPayments') return route.continue();
        const response = await route.fetch({ timeout: 0 });
        await gate;
        return route.fulfill({ response });
      };
      await page.route('**/bridge/call', held);
      await page.evaluate(() => {
        window.__importSteps = [];
        new MutationObserver(() => {
          const text = document.querySelector('[data-testid="import-progress"]')?.textContent ?? '';
          const steps = window.__importSteps;
          if (text && steps[steps.length - 1] !== text) steps.push(text);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await page.getByRole('button', { name: 'Importar', exact: true }).click();
      await page.getByRole('alertdialog').getByRole('button', { name: 'Importar de todas formas' }).click();
      await page.getByTestId('import-progress').filter({ hasText: 'Verificando lo guardado…' }).waitFor({ timeout: 240_000 });
      release();
      await page.getByText('Resultado de la Importación').waitFor({ timeout: 60_000 });
      await page.unroute('**/bridge/call', held);
      await page.getByText(`${LARGE} de ${LARGE} filas importadas correctamente.`).waitFor(WAIT);

      const steps = await page.evaluate(() => window.__importSteps);
      const first = (pattern) => steps.findIndex((s) => pattern.test(s));
      const reading = first(/^Leyendo el archivo…$/);
      const analysing = first(new RegExp(`^Analizando \\d+ de ${LARGE} filas$`));
      const writing = first(/^Escribiendo \d+ de \d+$/);
      const verifying = first(/^Verificando lo guardado…$/);
      assert.ok(reading >= 0 && analysing > reading && writing > analysing && verifying > writing, steps.join(' | '));
      const counts = steps.filter((s) => /^Escribiendo/.test(s)).map((s) => Number(s.split(' ')[1]));
      assert.ok(counts.length > 2, `the count moves while writing: ${steps.join(' | ')}`);
      assert.ok(counts.every((n, i) => i === 0 || n >= counts[i - 1]), `the count never goes back: ${counts.join(', ')}`);
    },
  },
  {
    name: 'a treasurer is sent from the import page to the dashboard',
    async run(t) {
      const { page } = t;
      await signIn(t, state.treasurer);
      assert.equal(await navigation(page).getByRole('link', { name: 'Importar' }).count(), 0);
      await page.evaluate(() => {
        window.history.pushState({}, '', '/payments/import');
        window.dispatchEvent(new PopStateEvent('popstate'));
      });
      await page.waitForURL((url) => url.pathname === '/dashboard', WAIT);
      rmSync(work, { recursive: true, force: true });
    },
  },
];
