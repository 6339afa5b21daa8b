// Every table of the interface at the smallest window (800×600, sidebar open) and at
// 1280×800, in a real browser against tolvia-serve and the local cloud services: header
// words, money, date, month and house cells stay on one line (measured on the text's client
// rectangles), the page itself never scrolls sideways (a table that does not fit scrolls
// inside its card), every row button can be scrolled into view and pressed, and the page's
// own buttons stay within reach. At 1280×800 every table fits its card: each header and each
// row button lies within the window and its frame without scrolling anything sideways. At
// 800×600 a table that scrolls keeps its first column (the house) in view when scrolled to
// its end, and its frame shows a scrollbar drawn by the page (one that the system's overlay
// scrollbars cannot hide), measured in a browser that shows scrollbars.
//
// The first two tests fill one community (partly through the interface); the others read it.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { chromium } from 'playwright-core';
import {
  FIGURES_WAIT,
  currentMonth,
  fixture,
  listYear,
  member,
  monthKey,
  openAt,
  openFromNavigation as go,
  pageScrollsSideways,
  signIn,
  typeInto,
  validateImport,
  writeWorkbook,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
// A workbook of ten houses of last year, validated on the import page (its preview and warnings).
const IMPORT_YEAR = new Date().getFullYear() - 1;
const workbook = join(mkdtempSync(join(tmpdir(), 'tolvia-tables-e2e-')), `pagos_${IMPORT_YEAR}.xlsx`);
const run = randomBytes(4).toString('hex');
const admin = { email: `tablas.administradora.${run}@example.com`, name: 'Administradora de las Tablas', password: `Tab${run}Aa1!` };
const SIZES = [
  { width: 800, height: 600 },
  { width: 1280, height: 800 },
];

/**
 * The cells of a table that must hold one line (header cells and the cells marked one-line)
 * whose text runs over more than one line, by their client rectangles.
 */
async function wrappedCells(table) {
  return table.evaluate((el) => {
    const lineCount = (node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0).sort((a, b) => a.top - b.top);
      let lines = 0;
      let bottom = -Infinity;
      for (const r of rects) {
        if (r.top >= bottom - 1) {
          lines += 1;
          bottom = r.bottom;
        } else {
          bottom = Math.max(bottom, r.bottom);
        }
      }
      return lines;
    };
    return [...el.querySelectorAll('th, td[data-one-line]')]
      .filter((cell) => cell.textContent.trim() !== '' && lineCount(cell) > 1)
      .map((cell) => cell.textContent.trim());
  });
}

/** Scrolls a control into view, checks that it lies within the window and could be pressed. */
async function reachable(page, control, what) {
  await control.scrollIntoViewIfNeeded();
  const box = await control.boundingBox();
  const view = page.viewportSize();
  assert.ok(box, `${what} is not shown`);
  assert.ok(box.x >= 0 && box.x + box.width <= view.width + 0.5, `${what} lies at ${box.x}–${box.x + box.width} of ${view.width}`);
  await control.click({ trial: true, timeout: 10_000 });
}

/**
 * At the wide size: what of a table (its header cells and row buttons) does not lie within
 * the window and within its frame and every other clipping box around it, as the page is
 * shown, without scrolling anything sideways.
 */
async function outOfView(table) {
  return table.evaluate((el) => {
    const frame = el.closest('[data-slot="table-frame"]');
    const out = [];
    if (!frame) return ['the table has no frame'];
    if (frame.scrollLeft !== 0) out.push(`the frame is scrolled by ${frame.scrollLeft}`);
    const clips = [];
    for (let box = el.parentElement; box; box = box.parentElement) {
      if (getComputedStyle(box).overflowX !== 'visible') {
        const r = box.getBoundingClientRect();
        clips.push({ box, left: r.left + box.clientLeft, right: r.left + box.clientLeft + box.clientWidth });
      }
    }
    const describe = (node) => (node.tagName === 'TH' ? `header "${node.textContent.trim()}"` : `button "${node.textContent.trim()}" of row "${node.closest('tr').querySelector('td, th').textContent.trim()}"`);
    for (const node of el.querySelectorAll('thead th, tbody button')) {
      const r = node.getBoundingClientRect();
      if (r.width === 0) continue;
      if (r.left < -0.5 || r.right > window.innerWidth + 0.5) {
        out.push(`${describe(node)} at ${r.left}–${r.right} of the window's ${window.innerWidth}`);
        continue;
      }
      const clip = clips.find((c) => r.left < c.left - 0.5 || r.right > c.right + 0.5);
      if (clip) out.push(`${describe(node)} at ${r.left}–${r.right}, cut by ${clip.box === frame ? 'its frame' : clip.box.tagName} at ${clip.left}–${clip.right}`);
    }
    return out;
  });
}

/**
 * At the small size, for a table whose frame scrolls: scrolls it to its end and tells whether
 * the first cell of the header and of each row still lies within the frame, and what the
 * frame's scrollbar is (its page-drawn height and thumb colour). Scrolls back after.
 */
async function scrolledToEnd(table) {
  return table.evaluate(async (el) => {
    const frame = el.closest('[data-slot="table-frame"]');
    const scrolls = frame.scrollWidth > frame.clientWidth + 1;
    if (!scrolls) return { scrolls };
    frame.scrollLeft = frame.scrollWidth;
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const f = frame.getBoundingClientRect();
    const left = f.left + frame.clientLeft;
    const right = left + frame.clientWidth;
    const moved = [];
    for (const row of el.querySelectorAll('thead tr, tbody tr')) {
      const cell = row.firstElementChild;
      const r = cell.getBoundingClientRect();
      if (r.left < left - 0.5 || r.right > right + 0.5) moved.push(`"${cell.textContent.trim()}" at ${r.left}–${r.right} of ${left}–${right}`);
    }
    const scrolled = frame.scrollLeft;
    frame.scrollLeft = 0;
    const bar = getComputedStyle(frame, '::-webkit-scrollbar');
    const thumb = getComputedStyle(frame, '::-webkit-scrollbar-thumb');
    return { scrolls, scrolled, moved, barHeight: bar.height, thumb: thumb.backgroundColor };
  });
}

/** The whole check of one table: one-line cells, no sideways page, at the wide size all of
 * it in view, at the small size its first column and scrollbar, every enabled row button.
 * `wait` bounds the wait for its first row. */
async function checkTable(page, table, what, wait = WAIT) {
  await table.waitFor(wait);
  await table.locator('tbody tr').first().waitFor(wait);
  assert.deepEqual(await wrappedCells(table), [], `${what}: cells on more than one line`);
  assert.deepEqual(await pageScrollsSideways(page), [], `${what}: the page scrolls sideways`);
  if (page.viewportSize().width >= 1280) {
    assert.deepEqual(await outOfView(table), [], `${what}: out of view at ${page.viewportSize().width}`);
  } else {
    const end = await scrolledToEnd(table);
    if (end.scrolls) {
      assert.ok(end.scrolled > 0, `${what}: the frame did not scroll`);
      assert.deepEqual(end.moved, [], `${what}: the first column left the frame when scrolled`);
      assert.ok(parseFloat(end.barHeight) > 0, `${what}: the frame's scrollbar is the system's (${end.barHeight})`);
      assert.notEqual(end.thumb, 'rgba(0, 0, 0, 0)', `${what}: the frame's scrollbar has no visible thumb`);
      state.scrolling.add(what);
    }
  }
  const buttons = table.locator('tbody button:enabled');
  const count = await buttons.count();
  for (let i = 0; i < count; i += 1) await reachable(page, buttons.nth(i), `${what}: row button ${i + 1}`);
}

async function opened(t, size) {
  const { page } = t;
  await page.setViewportSize(size);
  await signIn(t, admin);
  const sidebar = page.getByTestId('sidebar');
  assert.equal(await sidebar.getAttribute('data-collapsed'), 'false');
  assert.ok(await sidebar.isVisible(), 'the sidebar is open');
  return page;
}

const state = { scrolling: new Set() };

const checks = [
  {
    what: 'the residences and the dashboard',
    async run(page) {
      // The dashboard's figures are the first a signed-in page reads.
      await checkTable(page, page.getByRole('table', { name: 'Principales Deudores' }), 'Principales Deudores', FIGURES_WAIT);
      await go(page, 'Residencias', '/residences');
      await checkTable(page, page.getByRole('table', { name: 'Residencias' }), 'Residencias');
    },
  },
  {
    what: 'the payments views',
    async run(page) {
      const { year, month } = currentMonth();
      await go(page, 'Pagos', '/payments');
      await checkTable(page, page.getByRole('grid', { name: 'Vista General' }), 'Vista General');
      await page.locator(`tr[data-house="${state.house}"] button[data-month="${monthKey(year, month)}"]`).click();
      await page.getByTestId('history-title').filter({ hasText: `Pagos de ${state.house}` }).waitFor(WAIT);
      await checkTable(page, page.getByRole('table', { name: 'Pagos' }), 'Pagos');
      await checkTable(page, page.getByRole('table', { name: 'Cargos' }), 'Cargos');
      await reachable(page, page.getByRole('button', { name: 'Limpiar filtros' }), 'Limpiar filtros');
      await reachable(page, page.getByRole('button', { name: 'Generar Excel' }), 'Generar Excel');
      await reachable(page, page.getByRole('button', { name: 'Registrar Cargo' }), 'Registrar Cargo');
    },
  },
  {
    what: 'the ledger',
    async run(page) {
      await go(page, 'Libro Contable', '/ledger');
      await listYear(page);
      const table = page.getByRole('table', { name: 'Transacciones' });
      await checkTable(page, table, 'Transacciones');
      // Its "Eliminar" is pressed for real: the confirmation opens.
      const remove = table.locator('tbody tr').first().getByRole('button', { name: 'Eliminar' });
      await reachable(page, remove, 'Eliminar');
      await remove.click();
      const confirm = page.getByRole('alertdialog', { name: 'Eliminar Transacción' });
      await confirm.waitFor(WAIT);
      await confirm.getByRole('button', { name: 'Cancelar' }).click();
      await confirm.waitFor({ state: 'detached', ...WAIT });
    },
  },
  {
    what: "the import's validation",
    async run(page) {
      await go(page, 'Importar', '/payments/import');
      await validateImport(page, workbook, '120', IMPORT_YEAR);
      await page.getByText('Resultado de la validación').waitFor(WAIT);
      // Every fifth house pays one month three times over: two such houses, each with its
      // warning and the split the import will note.
      await page.getByText('Advertencias (4)').waitFor(WAIT);
      const tables = page.getByRole('table');
      await tables.first().waitFor(WAIT);
      const count = await tables.count();
      assert.ok(count >= 1, 'the validation shows its warnings in a table');
      for (let i = 0; i < count; i += 1) await checkTable(page, tables.nth(i), `import table ${i + 1}`);
    },
  },
  {
    what: 'the staff',
    async run(page) {
      await go(page, 'Staff', '/staff');
      await checkTable(page, page.getByRole('table', { name: 'Personal' }), 'Personal');
      await checkTable(page, page.getByRole('table', { name: 'Invitaciones Pendientes' }), 'Invitaciones Pendientes');
      await reachable(page, page.getByRole('button', { name: 'Invitar' }), 'Invitar');
    },
  },
];

export const tests = [
  {
    name: 'a community with long names',
    async run() {
      const { month, year } = currentMonth();
      const community = fixture('community', `Tablas ${run}`).tenantId;
      member(community, admin, 'admin');
      const colleague = { email: `tablas.colega.con.un.correo.largo.${run}@example.com`, name: 'Colega con Nombre Largo', password: `Col${run}Aa1!` };
      member(community, colleague, 'treasurer');
      state.house = 'A1010';
      fixture(
        'residence',
        community,
        'A1010,B2020,C3030',
        'María de los Ángeles Fernández Quintero {house}',
        `propietaria.con.correo.largo.{house}.${run}@example.com`,
        1234567,
      );
      writeWorkbook('houses', workbook, 10, IMPORT_YEAR);
      const paid = Array.from({ length: month }, (_, i) => monthKey(year, i + 1)).join(',');
      fixture('payment', community, state.house, paid, 1234567, 'confirmed');
    },
  },
  {
    name: 'a charge of that community',
    async run(t) {
      const { page } = t;
      const { year, month } = currentMonth();
      await signIn(t, admin);
      await go(page, 'Pagos', '/payments');
      await page.locator(`tr[data-house="${state.house}"] button[data-month="${monthKey(year, month)}"]`).click();
      await page.getByRole('button', { name: 'Registrar Cargo' }).click();
      const charge = page.getByRole('dialog', { name: 'Registrar Cargo o Multa' });
      await typeInto(charge.getByLabel('Concepto', { exact: true }), 'Multa por ruido excesivo en horario nocturno');
      await typeInto(charge.getByLabel('Monto ($)'), '12345.67');
      await charge.getByRole('button', { name: 'Registrar', exact: true }).click();
      await page.getByRole('table', { name: 'Cargos' }).getByText('Multa por ruido excesivo en horario nocturno').waitFor(WAIT);
    },
  },
  {
    name: 'a transaction and an invitation of that community',
    async run(t) {
      const { page } = t;
      const { year } = currentMonth();
      await signIn(t, admin);
      await go(page, 'Libro Contable', '/ledger');
      await page.getByRole('button', { name: 'Nueva Transacción' }).click();
      const transaction = page.getByRole('dialog', { name: 'Nueva Transacción' });
      await typeInto(transaction.getByLabel('Monto'), '98765.43');
      await typeInto(transaction.getByLabel('Descripción'), 'Mantenimiento anual de las áreas verdes y la piscina comunitaria');
      await typeInto(transaction.getByLabel('Categoría (opcional)'), 'Mantenimiento');
      await transaction.getByLabel('Fecha').fill(`${year}-01-15`);
      await transaction.getByRole('button', { name: 'Guardar' }).click();
      await transaction.waitFor({ state: 'detached', ...WAIT });

      await go(page, 'Staff', '/staff');
      await page.getByRole('button', { name: 'Invitar' }).click();
      const invite = page.getByRole('dialog', { name: 'Invitar Miembro del Staff' });
      await typeInto(invite.getByLabel('Nombre'), 'Persona Invitada con Nombre Largo');
      await typeInto(invite.getByLabel('Email'), `persona.invitada.${run}@subdominio.example.com`);
      await invite.getByRole('button', { name: 'Enviar Invitación' }).click();
      await invite.waitFor({ state: 'detached', ...WAIT });
      await page.getByRole('table', { name: 'Invitaciones Pendientes' }).waitFor(WAIT);
    },
  },
  ...SIZES.flatMap((size) =>
    checks.map((check) => ({
      name: `at ${size.width}×${size.height}, ${check.what}: one-line cells, reachable buttons`,
      async run(t) {
        const page = await opened(t, size);
        try {
          await check.run(page);
        } finally {
          await page.setViewportSize({ width: 1280, height: 800 });
        }
      },
    })),
  ),
  {
    name: 'at 800×600, with scrollbars shown, a table that scrolls shows the page-drawn scrollbar',
    async run(t) {
      // The residences of the long names are wider than the small window: the checks above
      // scrolled them (were they not, the sticky column and scrollbar went unchecked).
      assert.ok(state.scrolling.has('Residencias'), `the tables that scrolled at 800×600: ${[...state.scrolling].join(', ')}`);
      // The runner's browser hides every scrollbar; this one shows them, as the window does.
      const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        headless: true,
        ignoreDefaultArgs: ['--hide-scrollbars'],
        args: ['--headless', '--no-sandbox', '--disable-gpu'],
      });
      try {
        const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
        await signIn({ page, open: (path) => openAt(page, t.startUrl, path) }, admin);
        await go(page, 'Residencias', '/residences');
        const table = page.getByRole('table', { name: 'Residencias' });
        await table.locator('tbody tr').first().waitFor(WAIT);
        const bar = await table.evaluate((el) => {
          const frame = el.closest('[data-slot="table-frame"]');
          const style = getComputedStyle(frame);
          const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
          const sides = parseFloat(style.borderLeftWidth) + parseFloat(style.borderRightWidth);
          return {
            scrolls: frame.scrollWidth > frame.clientWidth + 1,
            room: frame.offsetHeight - frame.clientHeight - borders,
            upright: frame.offsetWidth - frame.clientWidth - sides,
            drawn: parseFloat(getComputedStyle(frame, '::-webkit-scrollbar').height),
          };
        });
        assert.ok(bar.scrolls, 'the residences table scrolls at 800×600');
        assert.ok(bar.room > 0, `the frame's scrollbar takes no room (${bar.room})`);
        assert.equal(bar.room, bar.drawn, 'the frame shows the page-drawn scrollbar, not the system one');
        // It scrolls sideways only: no second, upright scrollbar beside the rows.
        assert.equal(bar.upright, 0, 'the frame shows an upright scrollbar');
      } finally {
        await browser.close();
        rmSync(dirname(workbook), { recursive: true, force: true });
      }
    },
  },
];
