// The self-update in a real browser: a copy of tolvia-serve in a folder of this road's own
// (its update manifest address in the .env beside it, the road's CA trusted through
// SSL_CERT_FILE, temporary files in the same folder) checks a manifest served over HTTPS on
// loopback. The forced update blocks the whole interface and reports a failed download;
// the banner offers an update, whose download ends in the restart dialog, and "Reiniciar
// Ahora" ends the copy, whose hand-off installs the new program over it and starts it.
// Nothing outside the road's folder is replaced or started.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { startLoopbackHttps } from './loopback_https.mjs';
import { checkAccessibility, servePath, startServe } from './session.mjs';

const WAIT = { timeout: 30_000 };
const LATEST = '99.0.0';

// The new program: leaves a mark beside itself when started. Long enough for several
// progress events.
const NEW_PROGRAM = `#!/bin/sh\necho new > "$(dirname "$0")/started.txt"\n${'#'.repeat(300_000)}\n`;
const sha256 = (text) => createHash('sha256').update(text).digest('hex');

/** One road folder, manifest server and tolvia-serve copy for this file, made on first use. */
let road;

async function setUp() {
  if (road) return road;
  if (process.argv.includes('--fake')) throw new Error('the update roads need tolvia-serve (they cannot run with --fake)');
  const dir = mkdtempSync(join(tmpdir(), 'tolvia-update-e2e-'));
  for (const sub of ['app', 'tmp', 'state', 'work']) mkdirSync(join(dir, sub));

  const state = { manifest: {} };
  const https = await startLoopbackHttps(join(dir, 'ca'), (req, res) => {
    const path = new URL(req.url, 'https://x').pathname;
    if (path === '/manifest.json' || path === '/elsewhere.json') {
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify(path === '/manifest.json' ? state.manifest : forced(https, 'f'.repeat(64))));
    } else if (path === '/tolvia-new') {
      res.setHeader('content-type', 'application/octet-stream');
      res.end(NEW_PROGRAM);
    } else {
      res.statusCode = 404;
      res.end();
    }
  });

  const program = join(dir, 'app', 'tolvia-serve');
  copyFileSync(servePath(), program);
  chmodSync(program, 0o755);
  // The address comes from the .env beside the executable; the one in the working folder
  // must not be able to point updates elsewhere.
  writeFileSync(join(dir, 'app', '.env'), `UPDATE_MANIFEST_URL=${https.url('/manifest.json')}\n`);
  writeFileSync(join(dir, 'work', '.env'), `UPDATE_MANIFEST_URL=${https.url('/elsewhere.json')}\n`);

  const copy = await startServe({
    program,
    cwd: join(dir, 'work'),
    env: { SSL_CERT_FILE: https.caFile, TMPDIR: join(dir, 'tmp'), XDG_STATE_HOME: join(dir, 'state'), UPDATE_MANIFEST_URL: undefined },
    what: 'the tolvia-serve copy',
  });

  road = {
    dir,
    program,
    https,
    child: copy.child,
    exited: copy.exited,
    state,
    /** Opens a path of the copy's interface with its token. */
    open: copy.open,
    async tearDown() {
      await copy.stop();
      await https.close();
      rmSync(dir, { recursive: true, force: true });
      road = undefined;
    },
  };
  return road;
}

function forced(https, digest) {
  return {
    latestVersion: LATEST,
    minRequiredVersion: LATEST,
    downloadLinks: { linux: https.url('/tolvia-new') },
    sha256: { linux: digest },
  };
}

const updateFiles = (dir) => readdirSync(join(dir, 'tmp')).filter((f) => f.startsWith('tolvia-update-'));

export const tests = [
  {
    name: 'a forced update blocks the interface and shows why its download failed',
    async run({ page }) {
      const r = await setUp();
      try {
        // Without a download for this platform: the forced screen's error state says so.
        r.state.manifest = { latestVersion: LATEST, minRequiredVersion: LATEST, downloadLinks: { windows: r.https.url('/x.exe') } };
        await r.open(page, '/login');
        const blocker = page.getByRole('dialog');
        await blocker.getByRole('heading', { name: 'Actualización necesaria' }).waitFor(WAIT);
        await checkAccessibility(page, 'the forced update screen');
        assert.equal(
          (await blocker.locator('p').first().innerText()).replace(/\s+/g, ' '),
          `La versión v${LATEST} incluye cambios importantes para el funcionamiento del sistema. Descargala para seguir usando Tolvia con normalidad.`,
        );
        // Nothing of the application is there, and Escape does not close the screen.
        assert.equal(await page.getByRole('button', { name: 'Iniciar Sesión' }).count(), 0);
        await page.keyboard.press('Escape');
        await blocker.getByRole('button', { name: 'Descargar e Instalar' }).click();
        await blocker.getByRole('heading', { name: 'No se pudo descargar' }).waitFor(WAIT);
        await blocker
          .getByText('No hay enlace de descarga para esta plataforma. El manifiesto de actualización no incluye Linux.')
          .waitFor(WAIT);
        await checkAccessibility(page, 'the forced update screen with its failure');
        assert.ok(!r.https.requests.some((p) => p.startsWith('/x.exe')), 'nothing was downloaded');

        // With a digest that the file does not match: downloaded, refused, deleted.
        r.state.manifest = forced(r.https, 'a'.repeat(64));
        await r.open(page, '/login');
        await blocker.getByRole('button', { name: 'Descargar e Instalar' }).click();
        await blocker.getByRole('heading', { name: 'No se pudo descargar' }).waitFor(WAIT);
        await blocker.getByText(`SHA-256 mismatch: got ${sha256(NEW_PROGRAM)}, expected ${'a'.repeat(64)}`).waitFor(WAIT);
        await blocker.getByRole('button', { name: 'Reintentar' }).waitFor(WAIT);
        // Past the start's busy time the failure still stands.
        await page.waitForTimeout(1500);
        await blocker.getByRole('heading', { name: 'No se pudo descargar' }).waitFor(WAIT);
        assert.deepEqual(updateFiles(r.dir), []);
        assert.ok(r.https.requests.includes('/tolvia-new'));
        assert.ok(!r.https.requests.includes('/elsewhere.json'), 'the working folder\'s .env was used');
      } catch (err) {
        await r.tearDown();
        throw err;
      }
    },
  },
  {
    name: 'the banner offers the update; ready opens the restart dialog; "Reiniciar Ahora" hands off to the new program',
    async run({ page }) {
      const r = await setUp();
      try {
        r.state.manifest = {
          latestVersion: LATEST,
          downloadLinks: { linux: r.https.url('/tolvia-new') },
          sha256: { linux: sha256(NEW_PROGRAM) },
        };
        await r.open(page, '/login');
        const banner = page.getByRole('status').filter({ hasText: 'Nueva versión disponible' });
        await banner.waitFor(WAIT);
        await checkAccessibility(page, 'the update banner');
        assert.equal(
          (await banner.innerText()).replace(/\s+/g, ' ').trim().replace(/ Actualizar$/, ''),
          `Nueva versión disponible (v${LATEST}). Hay mejoras y correcciones de errores.`,
        );
        // The application is under it; closing the banner lasts for this run of the page.
        await page.getByRole('button', { name: 'Iniciar Sesión' }).waitFor(WAIT);
        await banner.getByRole('button', { name: 'Descartar' }).click();
        await banner.waitFor({ state: 'detached', ...WAIT });
        assert.deepEqual(updateFiles(r.dir), []);

        await r.open(page, '/login');
        await banner.waitFor(WAIT);
        await banner.getByRole('button', { name: 'Actualizar' }).click();
        await page.getByText('Descargando actualización… Te avisaremos cuando esté lista.').waitFor(WAIT);
        const dialog = page.getByRole('dialog', { name: 'Actualización Lista' });
        await dialog.waitFor(WAIT);
        await dialog
          .getByText('La nueva versión se descargó correctamente. Reiniciá la aplicación para aplicar los cambios.')
          .waitFor(WAIT);
        await checkAccessibility(page, 'the restart dialog');
        const state = await page.evaluate(() => window.tolvia.call('App', 'GetUpdateState', []));
        assert.equal(state.status, 'ready');
        assert.equal(state.progress, 100);
        assert.equal(dirname(state.installerPath), join(r.dir, 'tmp'));
        assert.equal(readFileSync(state.installerPath, 'utf8'), NEW_PROGRAM);

        // Escape counts as "Más tarde"; the pending button opens the dialog again.
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached', ...WAIT });
        await page.getByRole('button', { name: 'Actualización pendiente' }).click();
        await dialog.waitFor(WAIT);
        assert.equal(r.child.exitCode, null, 'nothing restarted before "Reiniciar Ahora"');

        await dialog.getByRole('button', { name: 'Reiniciar Ahora' }).click();
        const ended = await Promise.race([r.exited, new Promise((res) => setTimeout(() => res(null), 20_000))]);
        assert.deepEqual(ended, { code: 0, signal: null }, 'the copy ended for the restart');
        const started = join(r.dir, 'app', 'started.txt');
        for (let i = 0; i < 100 && !existsSync(started); i++) await new Promise((res) => setTimeout(res, 200));
        assert.equal(readFileSync(started, 'utf8'), 'new\n', 'the new program was started');
        assert.equal(readFileSync(r.program, 'utf8'), NEW_PROGRAM, 'the new program replaced the copy');
        assert.ok(!existsSync(state.installerPath), 'the downloaded file was moved into place');
      } finally {
        await r.tearDown();
      }
    },
  },
];
