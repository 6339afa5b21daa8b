// A background job answers to the staff member and community that started it, in a real
// browser against a tolvia-serve of its own and the local cloud services. An administrator
// starts a bulk settlement and signs out while it runs (its writes held at the table); the
// next community's administrator signs in on the same window, key by key, and finds nothing
// of that run (no task, no notice, no event), and the back end reads its batch as unknown.
// The run goes on to its end and what it stored goes to the program's log.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpRequest, createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { fixture, member } from './session.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repoDir = resolve(here, '..', '..');
const WAIT = { timeout: 30_000 };
const NOT_FOUND = 'liquidación no encontrada o ya finalizada';
const UNSEEN = 'background job finished after its session ended';

const run = randomBytes(4).toString('hex');
const person = (tag) => ({
  email: `trabajos.${tag}.${run}@example.com`,
  name: `Administradora ${tag}`,
  password: `Tra${tag}${run}Aa1!`,
});
const adminUno = person('uno');
const adminDos = person('dos');

/** Reads the KEY=VALUE lines of the services' settings. */
function servicesSettings() {
  const out = {};
  for (const raw of readFileSync(process.env.TOLVIA_SERVICES_ENV, 'utf8').split(/\r?\n/)) {
    const line = raw.trim().replace(/^export\s+/, '');
    const eq = line.indexOf('=');
    if (!line || line.startsWith('#') || eq <= 0) continue;
    out[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  return out;
}

/**
 * An HTTP relay in front of the table's emulator that can hold the store's batch writes:
 * while held, each BatchWriteItem and TransactWriteItems waits in the relay until released (a run that stays open
 * for exactly as long as the test needs).
 */
async function writeGate(target) {
  const upstream = new URL(target);
  let held = false;
  let waiting = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const forward = () => {
        const out = httpRequest(
          { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers: req.headers },
          (answer) => {
            res.writeHead(answer.statusCode ?? 500, answer.headers);
            answer.pipe(res);
          },
        );
        out.on('error', () => res.destroy());
        out.end(Buffer.concat(chunks));
      };
      const isWrite = /\.(BatchWriteItem|TransactWriteItems)$/.test(String(req.headers['x-amz-target'] ?? ''));
      if (held && isWrite) waiting.push(forward);
      else forward();
    });
  });
  await new Promise((res) => server.listen(0, '127.0.0.1', res));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    hold() {
      held = true;
    },
    /** Resolves once a batch write is held. */
    async waitHeld() {
      for (const end = Date.now() + 60_000; Date.now() < end; ) {
        if (waiting.length > 0) return;
        await new Promise((r) => setTimeout(r, 50));
      }
      throw new Error('no batch write reached the table');
    },
    release() {
      held = false;
      const go = waiting;
      waiting = [];
      for (const forward of go) forward();
    },
    close: () => new Promise((res) => server.close(res)),
  };
}

/** A tolvia-serve of its own whose table goes through `tableUrl` and whose log is in `stateDir`. */
async function ownServer(tableUrl, stateDir) {
  const program = process.env.TOLVIA_SERVE || join(repoDir, 'build', 'test', 'main', 'tolvia-serve');
  const env = { ...process.env, ...servicesSettings(), AWS_ENDPOINT_URL_DYNAMODB: tableUrl, XDG_STATE_HOME: stateDir };
  delete env.TOLVIA_BRIDGE_TOKEN;
  const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.on('data', () => {});
  const exited = new Promise((res) => child.once('exit', res));
  process.once('exit', () => child.kill('SIGKILL'));
  const lines = createInterface({ input: child.stdout });
  const first = await Promise.race([
    new Promise((res) => lines.once('line', res)),
    exited.then((code) => {
      throw new Error(`the own tolvia-serve ended at start (code ${code})`);
    }),
  ]);
  lines.on('line', () => {});
  const url = new URL(first.trim());
  return {
    open(page, path) {
      const target = new URL(path, url.origin);
      target.searchParams.set('token', url.searchParams.get('token'));
      return page.goto(target.href);
    },
    log: () => {
      const path = join(stateDir, 'tolvia', 'tolvia.log');
      return existsSync(path) ? readFileSync(path, 'utf8') : '';
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

/** Empties a field the way a person does, then types the text key by key. */
async function typeInto(field, text) {
  await field.click();
  await field.press('End');
  for (let n = (await field.inputValue()).length; n > 0; n -= 1) await field.press('Backspace');
  await field.pressSequentially(text);
}

async function signInHere(page, who) {
  await page.getByRole('button', { name: 'Iniciar Sesión' }).waitFor(WAIT);
  await typeInto(page.getByLabel('Email'), who.email);
  await typeInto(page.getByLabel('Contraseña', { exact: true }), who.password);
  await page.getByRole('button', { name: 'Iniciar Sesión' }).click();
  await page.waitForURL((url) => url.pathname === '/dashboard', WAIT);
}

async function signOut(page) {
  await page.getByRole('button', { name: 'Cerrar Sesión' }).click();
  await page.waitForURL((url) => url.pathname === '/login', WAIT);
}

/** Keeps every event the shell delivers to the page in window.__delivered. Installed before the interface loads. */
async function recordEvents(page) {
  await page.addInitScript(() => {
    const Native = window.EventSource;
    window.__delivered = [];
    window.EventSource = class extends Native {
      addEventListener(name, listener, options) {
        super.addEventListener(
          name,
          (ev) => {
            let payload = null;
            try {
              payload = JSON.parse(ev.data);
            } catch {
              // not JSON
            }
            window.__delivered.push({ name, payload });
            listener(ev);
          },
          options,
        );
      }
    };
  });
}

/** The identity token of the last signed-in call the page sent. */
function watchToken(page) {
  const tokens = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/bridge/call')) return;
    try {
      const token = request.postDataJSON()?.args?.[0]?.token;
      if (token) tokens.push(token);
    } catch {
      // not a call
    }
  });
  return () => tokens[tokens.length - 1];
}

export const tests = [
  {
    name: 'a settlement started before a sign-out goes on unseen by the next community’s administrator, who cannot name it',
    async run(t) {
      const { page } = t;
      const uno = fixture('community', `Trabajos Uno ${run}`).tenantId;
      const dos = fixture('community', `Trabajos Dos ${run}`).tenantId;
      member(uno, adminUno, 'admin');
      member(dos, adminDos, 'admin');
      fixture('residence', uno, 'J1,J2', 'Dueño {house}', `{house}@uno-${run}.example.com`, 5000);
      fixture('residence', dos, 'K1', 'Dueña {house}', `{house}@dos-${run}.example.com`, 4000);

      const stateDir = mkdtempSync(join(tmpdir(), 'tolvia-jobs-e2e-'));
      const gate = await writeGate(servicesSettings().AWS_ENDPOINT_URL_DYNAMODB);
      const server = await ownServer(gate.url, stateDir);
      try {
        await recordEvents(page);
        const lastToken = watchToken(page);
        await server.open(page, '/login');
        await signInHere(page, adminUno);

        await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('link', { name: 'Pagos' }).click();
        await page.waitForURL((url) => url.pathname === '/payments', WAIT);
        await page.getByTestId('grid-summary').filter({ hasText: 'residencias activas' }).waitFor(WAIT);
        await page.getByRole('button', { name: 'Registrar', exact: true }).click();
        const dialog = page.getByRole('dialog', { name: 'Registrar Pago' });
        await dialog.waitFor(WAIT);
        for (const h of ['J1', 'J2']) await dialog.getByRole('checkbox', { name: new RegExp(`^${h} `) }).check();
        await dialog.getByLabel('Paz y salvo (condonar)').check();
        await typeInto(dialog.getByLabel('Motivo'), 'Condonado por la junta');

        gate.hold();
        const [answer] = await Promise.all([
          page.waitForResponse((r) => r.url().endsWith('/bridge/call') && r.request().postDataJSON()?.method === 'BulkSettle', WAIT),
          dialog.getByRole('button', { name: /^Saldar/ }).click(),
        ]);
        const { batchId } = (await answer.json()).result;
        assert.match(batchId, /^STL-\d+$/);
        await dialog.waitFor({ state: 'hidden', ...WAIT });
        await gate.waitHeld();

        // A signs out while the run's writes wait; B, of the other community, sits down.
        await signOut(page);
        const delivered = await page.evaluate(() => window.__delivered.length);
        await signInHere(page, adminDos);
        const cancel = await page.evaluate(
          ([id, token]) =>
            window.tolvia.call('SettlementController', 'CancelSettlement', [{ batchId: id, token }]).then(
              () => 'ok',
              (reason) => String(reason),
            ),
          [batchId, lastToken()],
        );
        assert.equal(cancel, NOT_FOUND, 'another community’s administrator cannot name the run');

        gate.release();
        // The run ends on its own and reports to the log what it stored.
        let line;
        for (const end = Date.now() + 60_000; !line && Date.now() < end; ) {
          line = server.log().split('\n').find((l) => l.includes(UNSEEN) && l.includes(batchId));
          if (!line) await page.waitForTimeout(200);
        }
        assert.ok(line, 'the run’s outcome is in the log');
        assert.match(line, /succeeded\\?"\s*:\s*2/, 'both months were settled: the run went on to its end');

        // Nothing of A's run reaches B: no event after the sign-out, no task, no notice.
        const after = await page.evaluate((from) => window.__delivered.slice(from), delivered);
        assert.deepEqual(
          after.filter((e) => e.payload && e.payload.batchId === batchId),
          [],
          'no event of the run reached the page after the sign-out',
        );
        assert.equal(await page.getByTestId('task-running').count(), 0, 'no running task');
        assert.equal(await page.getByTestId('task-finished').count(), 0, 'no finished task');
        assert.equal(await page.getByText(/Liquidaci[oó]n masiva|Liquidando pagos|saldado\(s\)/).count(), 0);
        await signOut(page);
      } finally {
        gate.release();
        await server.stop();
        await gate.close();
        rmSync(stateDir, { recursive: true, force: true });
      }
    },
  },
];
