// A background job answers to the staff member and community that started it, in a real
// browser against a tolvia-serve of its own and the local cloud services. An administrator
// starts a bulk settlement and signs out while it runs (its writes held at the table); the
// next community's administrator signs in on the same window, key by key, and finds nothing
// of that run (no task, no notice, no event), and the back end reads its batch as unknown.
// The run goes on to its end and what it stored goes to the program's log.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpRequest, createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  answerOf,
  callAs,
  fixture,
  houseBox,
  member,
  openPaymentDialog,
  openPayments,
  person,
  recordDelivered,
  servicesSettings,
  signInHere,
  signOut,
  startServe,
  typeInto,
  watchCalls,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const NOT_FOUND = 'liquidación no encontrada o ya finalizada';
const UNSEEN = 'background job finished after its session ended';

const run = randomBytes(4).toString('hex');
const adminUno = person('trabajos', run, 'uno', 'Administradora uno');
const adminDos = person('trabajos', run, 'dos', 'Administradora dos');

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
  const server = await startServe({
    env: { ...servicesSettings(), AWS_ENDPOINT_URL_DYNAMODB: tableUrl, XDG_STATE_HOME: stateDir },
  });
  return {
    ...server,
    log: () => {
      const path = join(stateDir, 'tolvia', 'tolvia.log');
      return existsSync(path) ? readFileSync(path, 'utf8') : '';
    },
  };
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
        await recordDelivered(page);
        const watched = watchCalls(page);
        await server.open(page, '/login');
        await signInHere(page, adminUno);

        await openPayments(page);
        const dialog = await openPaymentDialog(page);
        for (const h of ['J1', 'J2']) await houseBox(dialog, h).check();
        await dialog.getByLabel('Paz y salvo (condonar)').check();
        await typeInto(dialog.getByLabel('Motivo'), 'Condonado por la junta');

        gate.hold();
        const { batchId } = await answerOf(page, 'BulkSettle', () => dialog.getByRole('button', { name: /^Saldar/ }).click());
        assert.match(batchId, /^STL-\d+$/);
        await dialog.waitFor({ state: 'hidden', ...WAIT });
        await gate.waitHeld();

        // A signs out while the run's writes wait; B, of the other community, sits down.
        await signOut(page);
        const delivered = await page.evaluate(() => window.__delivered.length);
        await signInHere(page, adminDos);
        const cancel = await callAs(page, watched.token(), 'SettlementController', 'CancelSettlement', { batchId });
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
          after.filter((e) => e.batchId === batchId),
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
