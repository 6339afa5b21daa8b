#!/usr/bin/env node
// Browser tests of the interface against the loopback bridge server.
//
//   node e2e/run.mjs            runs every e2e/*.e2e.mjs against tolvia-serve
//   node e2e/run.mjs --fake     runs them against e2e/fake-serve.mjs (development only:
//                               the built interface from frontend/dist with a stand-in
//                               bridge, for when tolvia-serve is not built)
//
// Settings (environment):
//   TOLVIA_SERVE          the tolvia-serve executable (default <repo>/build/test/main/tolvia-serve)
//   TOLVIA_SERVICES_ENV   a KEY=VALUE file of the local cloud services, passed to tolvia-serve
//   TOLVIA_E2E_ARTIFACTS  where screenshots go (default <repo>/build/e2e-artifacts)
//   CHROMIUM              the browser (default /usr/bin/chromium; never a downloaded one)
//   TOLVIA_E2E_FILES      only these test files (comma-separated names), for a quick run
//
// Each test file exports `tests`: a list of { name, run(t) }, where t holds the browser
// page, the server's origin and `open(path)`, which opens a path with the run's token.
// The closing line reads "N passed, N failed"; the exit code is non-zero on any failure.

import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { readSettings, servePath } from './session.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const frontendDir = resolve(here, '..');
const repoDir = resolve(frontendDir, '..');

// Guards against a hang, not budgets for speed: each step waits on its own, and a long
// road on a busy machine takes minutes without anything being wrong.
const TEST_TIMEOUT_MS = 300_000;
const START_TIMEOUT_MS = 120_000;

const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function isExecutable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms / 1000} s`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

/** Starts the server and waits for its first line: the address with ?token=. */
async function startServer(fake) {
  let command;
  let args = [];
  const env = { ...process.env };
  if (fake) {
    command = process.execPath;
    args = [join(here, 'fake-serve.mjs')];
  } else {
    command = servePath();
    if (!isExecutable(command)) throw new Error(`tolvia-serve not found or not executable: ${command}`);
    const servicesEnv = process.env.TOLVIA_SERVICES_ENV;
    if (servicesEnv && existsSync(servicesEnv)) Object.assign(env, readSettings(servicesEnv));
  }

  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const stderr = [];
  child.stderr.on('data', (chunk) => {
    stderr.push(chunk);
    if (stderr.length > 200) stderr.shift();
  });
  const exited = new Promise((res) => child.once('exit', (code, signal) => res({ code, signal })));

  const lines = createInterface({ input: child.stdout });
  const firstLine = new Promise((res, rej) => {
    lines.once('line', res);
    child.once('error', rej);
    exited.then(({ code, signal }) =>
      rej(new Error(`${command} ended before printing its address (code ${code}, signal ${signal})`)),
    );
  });
  let line;
  try {
    line = (await withTimeout(firstLine, START_TIMEOUT_MS, `${command} start`)).trim();
  } catch (err) {
    child.kill('SIGTERM');
    const log = Buffer.concat(stderr).toString('utf8');
    throw new Error(`${err.message}${log ? `\n--- server output ---\n${log}` : ''}`);
  }
  // Keep reading so that the server never blocks on a full pipe.
  lines.on('line', () => {});

  const url = new URL(line);
  const token = url.searchParams.get('token');
  if (url.hostname !== '127.0.0.1' || !token) throw new Error(`unexpected first line from the server: ${line}`);

  return {
    url: line,
    origin: url.origin,
    token,
    stderr: () => Buffer.concat(stderr).toString('utf8'),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const done = await withTimeout(exited, 15_000, 'server stop').catch(() => null);
      if (!done) {
        child.kill('SIGKILL');
        await exited;
      }
      return done;
    },
  };
}

async function loadTests() {
  const only = (process.env.TOLVIA_E2E_FILES || '').split(',').filter(Boolean);
  const files = readdirSync(here)
    .filter((f) => f.endsWith('.e2e.mjs') && (only.length === 0 || only.includes(f)))
    .sort();
  const tests = [];
  for (const file of files) {
    const mod = await import(pathToFileURL(join(here, file)).href);
    for (const test of mod.tests ?? []) tests.push({ ...test, file });
  }
  return tests;
}

/**
 * Gives the run a queue of its own: a copy of the services' settings naming a new queue
 * becomes TOLVIA_SERVICES_ENV for the server and the fixtures, so the e-mails the roads
 * wait for are never behind the many that the C++ suites left on the shared queue.
 */
function ownQueue() {
  const servicesEnv = process.env.TOLVIA_SERVICES_ENV;
  if (!servicesEnv || !existsSync(servicesEnv)) return null;
  const fixtures = join(here, 'signin_fixtures.py');
  const name = `e2e-${process.pid}-${Date.now()}`;
  const made = JSON.parse(execFileSync('python3', [fixtures, 'queue', name], { encoding: 'utf8' }));
  const dir = mkdtempSync(join(tmpdir(), 'tolvia-e2e-services-'));
  const copy = join(dir, 'services.env');
  const lines = readFileSync(servicesEnv, 'utf8')
    .split(/\r?\n/)
    .filter((line) => !/^\s*(export\s+)?SQS_NOTIFICATION_QUEUE_URL\s*=/.test(line));
  lines.push(`SQS_NOTIFICATION_QUEUE_URL=${made.queueUrl}`);
  writeFileSync(copy, `${lines.join('\n')}\n`);
  process.env.TOLVIA_SERVICES_ENV = copy;
  return {
    drop() {
      try {
        execFileSync('python3', [fixtures, 'drop-queue', made.queueUrl], { stdio: 'ignore' });
      } catch {
        // A queue left behind on the local services is harmless.
      }
      process.env.TOLVIA_SERVICES_ENV = servicesEnv;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

function safeName(name) {
  return name.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '').toLowerCase();
}

async function main() {
  const fake = process.argv.includes('--fake');
  const artifacts = resolve(process.env.TOLVIA_E2E_ARTIFACTS || join(repoDir, 'build', 'e2e-artifacts'));
  mkdirSync(artifacts, { recursive: true });

  const tests = await loadTests();
  if (tests.length === 0) throw new Error('no browser tests found in e2e/');

  const queue = fake ? null : ownQueue();
  const server = await startServer(fake);
  const userDataDir = mkdtempSync(join(tmpdir(), 'tolvia-e2e-chromium-'));
  let context;
  let passed = 0;
  let failed = 0;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args: ['--headless', ...CHROMIUM_FLAGS],
      viewport: { width: 1280, height: 800 },
    });
    for (const test of tests) {
      const page = await context.newPage();
      const pageErrors = [];
      page.on('pageerror', (err) => pageErrors.push(err));
      const t = {
        page,
        origin: server.origin,
        startUrl: server.url,
        /** Opens a path of the interface with the run's token (kept by the page for the session). */
        open: (path) => {
          const target = new URL(path, server.origin);
          target.searchParams.set('token', server.token);
          return page.goto(target.href);
        },
        pageErrors,
      };
      const label = `${test.file} › ${test.name}`;
      try {
        await withTimeout(Promise.resolve().then(() => test.run(t)), TEST_TIMEOUT_MS, label);
        if (pageErrors.length) throw new Error(`uncaught error in the page: ${pageErrors[0].message}`);
        passed += 1;
        console.log(`ok   ${label}`);
      } catch (err) {
        failed += 1;
        console.log(`FAIL ${label}\n     ${String(err?.stack ?? err).split('\n').join('\n     ')}`);
      } finally {
        await page
          .screenshot({ path: join(artifacts, `${safeName(test.name)}.png`), fullPage: true })
          .catch(() => undefined);
        await page.close().catch(() => undefined);
      }
    }
  } finally {
    await context?.close().catch(() => undefined);
    rmSync(userDataDir, { recursive: true, force: true });
    const stopped = await server.stop();
    queue?.drop();
    if (failed > 0 && server.stderr()) console.log(`--- server output ---\n${server.stderr().slice(-4000)}`);
    if (stopped && !fake && stopped.code !== 0 && stopped.signal === null) {
      failed += 1;
      console.log(`FAIL tolvia-serve did not stop cleanly on SIGTERM (exit code ${stopped.code})`);
    }
  }
  console.log(`screenshots: ${artifacts}`);
  console.log(`e2e: ${passed} passed, ${failed} failed`);
  process.exitCode = failed > 0 ? 1 : 0;
}

main().catch((err) => {
  console.error(`e2e: ${err?.stack ?? err}`);
  console.log('e2e: 0 passed, 1 failed');
  process.exitCode = 1;
});
