// Shared steps of the browser tests: the records the fixtures scripts make and read on the
// local cloud services (signin_fixtures.py and its siblings), the program's current month,
// typing, navigating, signing in and out as a person does, watching the page's bound calls
// and events, and a tolvia-serve of a test's own.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { basename, dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repoDir = resolve(here, '..', '..');
const WAIT = { timeout: 30_000 };
/** How long a page may take to show the dashboard's figures (and the first sign-in's welcome,
 * which follows them) on a busy machine: a hang guard, not a budget. */
export const FIGURES_WAIT = { timeout: 60_000 };
/** How long a tolvia-serve of a test's own may take to print its address: a hang guard. */
const START_WAIT_MS = 120_000;

// ---------------------------------------------------------------------------------------
// Records on the local services

/** Runs one command of a fixtures script of this folder (arguments as texts) and answers its JSON. */
export function runFixture(script, ...args) {
  if (!process.env.TOLVIA_SERVICES_ENV) {
    throw new Error('these browser tests need the local services (TOLVIA_SERVICES_ENV)');
  }
  const out = execFileSync('python3', [join(here, script), ...args.map(String)], {
    env: process.env,
    encoding: 'utf8',
    maxBuffer: 16 * 1024 * 1024,
  });
  return JSON.parse(out);
}

/** Runs one command of signin_fixtures.py (communities, accounts, memberships, residences, payments, mail). */
export const fixture = (...args) => runFixture('signin_fixtures.py', ...args);

/** Takes the queued e-mails to @domain off the queue (up to `count`). */
export const queuedMails = (domain, count) => runFixture('communication_fixtures.py', 'mails', domain, count).mails;

/** What the table holds of a community: its residences, residents and payments ("house|YYYY-MM"). */
export const storedRecords = (tenantId) => runFixture('import_fixtures.py', 'stored', tenantId);

/** Writes a workbook for the import with openpyxl (Debian's python3): import_workbooks.py's
 * arguments, the kind of workbook first. */
export function writeWorkbook(...args) {
  execFileSync('/usr/bin/python3', [join(repoDir, 'internal/application/payment/testdata/import_workbooks.py'), ...args.map(String)]);
}

/** Makes `who` ({email, name, password}) a signed-up staff member of the community with that
 * role; with `passwordKind` 'temporary', the first sign-in asks for a new password. */
export function member(tenantId, who, role, passwordKind = 'permanent') {
  fixture('user', who.email, role, tenantId, who.password, passwordKind);
  fixture('membership', tenantId, who.email, who.name, role);
}

/** An account of the run `run`: <prefix>.<tag>.<run>@example.com, named `name`, with a
 * password the pool's standard policy accepts. */
export function person(prefix, run, tag, name) {
  const stem = prefix.charAt(0).toUpperCase() + prefix.slice(1, 3);
  return { email: `${prefix}.${tag}.${run}@example.com`, name, password: `${stem}${tag}${run}Aa1!` };
}

/** The current year and month (1-12) of the program's clock (America/Panama). */
export function currentMonth() {
  const [year, month] = new Intl.DateTimeFormat('en-CA', { timeZone: 'America/Panama', year: 'numeric', month: '2-digit' })
    .format(new Date())
    .split('-')
    .map(Number);
  return { year, month };
}

/** "YYYY-MM" of a year and a month 1-12. */
export const monthKey = (year, month) => `${year}-${String(month).padStart(2, '0')}`;

// ---------------------------------------------------------------------------------------
// The program and its settings

/** The tolvia-serve under test (TOLVIA_SERVE, else the test build's). */
export const servePath = () => process.env.TOLVIA_SERVE || join(repoDir, 'build', 'test', 'main', 'tolvia-serve');

/** Reads a KEY=VALUE file (blank lines, comments and an optional "export " allowed). */
export function readSettings(path) {
  const out = {};
  for (const raw of readFileSync(path, 'utf8').split(/\r?\n/)) {
    const line = raw.trim().replace(/^export\s+/, '');
    if (!line || line.startsWith('#')) continue;
    const eq = line.indexOf('=');
    if (eq <= 0) continue;
    let value = line.slice(eq + 1).trim();
    if (/^(['"]).*\1$/.test(value)) value = value.slice(1, -1);
    out[line.slice(0, eq).trim()] = value;
  }
  return out;
}

/** The local services' settings (the file TOLVIA_SERVICES_ENV names). */
export const servicesSettings = () => readSettings(process.env.TOLVIA_SERVICES_ENV);

/** Opens `path` in `page` on the server whose address (with ?token=) is `startUrl`, with its token. */
export function openAt(page, startUrl, path) {
  const start = new URL(startUrl);
  const target = new URL(path, start.origin);
  target.searchParams.set('token', start.searchParams.get('token'));
  return page.goto(target.href);
}

/**
 * Starts a tolvia-serve of a test's own and waits for its address. `env` is laid over the
 * runner's environment (a key given as undefined is removed); the run's bridge token is never
 * passed on. `what` names the program in the errors. Answers its address, `open(page, path)`,
 * the child process, `exited` (a promise of its exit code and signal) and `stop()`.
 */
export async function startServe({ program = servePath(), env = {}, cwd, what = 'the own tolvia-serve' } = {}) {
  const childEnv = { ...process.env };
  delete childEnv.TOLVIA_BRIDGE_TOKEN;
  for (const [key, value] of Object.entries(env)) {
    if (value === undefined) delete childEnv[key];
    else childEnv[key] = value;
  }
  const child = spawn(program, [], { cwd, env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  const stderr = [];
  child.stderr.on('data', (chunk) => {
    stderr.push(chunk);
    if (stderr.length > 200) stderr.shift();
  });
  const exited = new Promise((res) => child.once('exit', (code, signal) => res({ code, signal })));
  // Whatever happens to the test, the program does not outlive the run.
  process.once('exit', () => child.kill('SIGKILL'));
  const lines = createInterface({ input: child.stdout });
  let timer;
  const first = await Promise.race([
    new Promise((res) => lines.once('line', res)),
    exited.then(({ code }) => {
      throw new Error(`${what} ended at start (code ${code}): ${Buffer.concat(stderr)}`);
    }),
    new Promise((_, rej) => {
      timer = setTimeout(() => rej(new Error(`${what} printed no address`)), START_WAIT_MS);
    }),
  ]).finally(() => clearTimeout(timer));
  // Keep reading so that the program never blocks on a full pipe.
  lines.on('line', () => {});
  const url = first.trim();
  return {
    url,
    child,
    exited,
    /** Opens a path of this program's interface with its token. */
    open: (page, path) => openAt(page, url, path),
    /** Ends the program (if it still runs) and answers its exit code and signal. */
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}

/**
 * A loopback TCP relay in front of the table's emulator that can be cut: while down, every
 * open connection is dropped and new ones are refused at once, as when the store is out of
 * reach. (The emulator itself cannot be taken away from one program only.)
 */
export async function storeRelay(target) {
  const { hostname, port } = new URL(target);
  let down = false;
  const open = new Set();
  const server = createServer((client) => {
    if (down) return client.destroy();
    const upstream = connect(Number(port), hostname);
    open.add(client);
    open.add(upstream);
    const close = () => {
      client.destroy();
      upstream.destroy();
      open.delete(client);
      open.delete(upstream);
    };
    client.on('error', close).on('close', close);
    upstream.on('error', close).on('close', close);
    client.pipe(upstream);
    upstream.pipe(client);
  });
  await new Promise((res) => server.listen(0, '127.0.0.1', res));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    cut() {
      down = true;
      for (const socket of open) socket.destroy();
      open.clear();
    },
    restore() {
      down = false;
    },
    close: () => new Promise((res) => server.close(res)),
  };
}

// ---------------------------------------------------------------------------------------
// Typing and moving around as a person does

/** Empties a field the way a person does: to its end, then Backspace once per character. */
export async function clearField(field) {
  await field.click();
  await field.press('End');
  for (let n = (await field.inputValue()).length; n > 0; n -= 1) await field.press('Backspace');
  assert.equal(await field.inputValue(), '', 'Backspace empties the field and nothing refills it');
}

/** Empties a field as a person does, then types the text key by key. */
export async function typeInto(field, text) {
  await clearField(field);
  if (text) await field.pressSequentially(text);
}

/** A short account of where the keyboard focus is: the focused element's tag and text. */
export const focusedElement = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'the page body';
    return `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 60)}"`;
  });

/** Waits until the element of `locator` holds the keyboard focus; fails naming where it is instead. */
export async function waitForFocus(locator, what, wait = WAIT) {
  const page = locator.page();
  const deadline = Date.now() + wait.timeout;
  while (!(await locator.evaluate((el) => el === document.activeElement).catch(() => false))) {
    if (Date.now() > deadline) throw new Error(`focus is not on ${what} but on ${await focusedElement(page)}`);
    await page.waitForTimeout(50);
  }
}

/** Whether the keyboard focus is inside `scope` (a dialog). */
export const holdsFocus = (scope) => scope.evaluate((el) => el.contains(document.activeElement));

/** Presses Tab until the button `name` inside `scope` holds the focus (a guard of 40 presses). */
export async function tabTo(scope, name) {
  const page = scope.page();
  const target = scope.getByRole('button', { name, exact: true });
  for (let i = 0; i < 40; i += 1) {
    if (await target.evaluate((el) => el === document.activeElement).catch(() => false)) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`40 presses of Tab never reached "${name}" (focus on ${await focusedElement(page)})`);
}

/** The main navigation of the signed-in frame. */
export const navigation = (page) => page.getByRole('navigation', { name: 'Navegación principal' });

/** Follows the main navigation's entry `label` and waits for its `path`. */
export async function openFromNavigation(page, label, path, wait = WAIT) {
  await navigation(page).getByRole('link', { name: label, exact: true }).click();
  await page.waitForURL((url) => url.pathname === path, wait);
}

/** The names of the month pickers' months, January first. */
export const MONTHS = ['Ene', 'Feb', 'Mar', 'Abr', 'May', 'Jun', 'Jul', 'Ago', 'Sep', 'Oct', 'Nov', 'Dic'];

/**
 * Chooses month `month` (0-11) in the month picker that the control labelled `label` opens
 * within `scope` (the page or a dialog), after moving `years` years back (below zero) or
 * forward; `panel` is the picker's name. Waits for the picker to close.
 */
export async function pickMonth(scope, label, month, { panel = 'Seleccionar mes', years = 0 } = {}) {
  const page = typeof scope.page === 'function' ? scope.page() : scope;
  await scope.getByLabel(label, { exact: true }).click();
  const picker = page.getByRole('dialog', { name: panel });
  await picker.waitFor(WAIT);
  const step = years < 0 ? 'Año anterior' : 'Año siguiente';
  for (let i = 0; i < Math.abs(years); i += 1) await picker.getByRole('button', { name: step }).click();
  await picker.getByRole('button', { name: MONTHS[month], exact: true }).click();
  await picker.waitFor({ state: 'detached', ...WAIT });
}

/** Lists the ledger's transactions of the current year (both ends of the range given). */
export async function listYear(page) {
  const { year } = currentMonth();
  await page.getByLabel('Desde', { exact: true }).fill(`${year}-01-01`);
  await page.getByLabel('Hasta', { exact: true }).fill(`${year}-12-31`);
}

/** The row of the page's table whose cell reads `text` exactly (a house, mostly). */
export const rowOf = (page, text) =>
  page.getByRole('table').locator('tbody tr').filter({ has: page.getByRole('cell', { name: text, exact: true }) });

/** Opens Pagos from the navigation and waits for its grid's summary. */
export async function openPayments(page) {
  await openFromNavigation(page, 'Pagos', '/payments');
  await page.getByTestId('grid-summary').filter({ hasText: 'residencias activas' }).waitFor(WAIT);
}

/** Opens the registration dialog of the payments page shown. */
export async function openPaymentDialog(page) {
  await page.getByRole('button', { name: 'Registrar', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Registrar Pago' });
  await dialog.waitFor(WAIT);
  return dialog;
}

/** The check box of a house in the registration dialog's list. */
export const houseBox = (dialog, house) => dialog.getByRole('checkbox', { name: new RegExp(`^${house} `) });

/** On the import page: chooses the workbook at `path`, types the monthly fee key by key,
 * chooses the data's `year` and runs the dry run. */
export async function validateImport(page, path, fee, year) {
  await page.getByTestId('import-file').setInputFiles(path);
  await page.getByText(basename(path)).waitFor(WAIT);
  await typeInto(page.getByLabel(/Cuota mensual/), fee);
  await page.getByRole('button', { name: String(year), exact: true }).click();
  await page.getByRole('button', { name: 'Validar' }).click();
}

/** What scrolls sideways in the page other than a table's own frame (nothing should). */
export async function pageScrollsSideways(page) {
  return page.evaluate(() => {
    const scrolls = (el) => ['auto', 'scroll'].includes(getComputedStyle(el).overflowX);
    const wide = [...document.querySelectorAll('main, main *')]
      .filter((el) => el.dataset.slot !== 'table-frame' && scrolls(el) && el.scrollWidth > el.clientWidth + 1)
      .map((el) => `${el.tagName}.${el.className}`);
    if (document.documentElement.scrollWidth > window.innerWidth + 1) wide.push('the page');
    return wide;
  });
}

// ---------------------------------------------------------------------------------------
// Signing in and out

/** The first sign-in's welcome dialog: greeting `name`, or anyone when `name` is true. */
export const welcomeDialog = (page, name) =>
  page.getByRole('alertdialog', {
    name: typeof name === 'string' ? `¡Te damos la bienvenida, ${name}!` : /^¡Te damos la bienvenida/,
  });

/** Waits for the welcome dialog (it opens once the dashboard's figures load) and closes it as a person would. */
export async function closeWelcome(dialog) {
  await dialog.waitFor(FIGURES_WAIT);
  await dialog.getByRole('button', { name: '¡Empecemos!' }).click();
  await dialog.waitFor({ ...FIGURES_WAIT, state: 'hidden' });
}

/** Waits for the dashboard after a sign-in. With `welcome` (a first sign-in: the name the welcome
 * greets, or true for anyone), the welcome dialog that opens over the dashboard once its figures load
 * hides the page from the accessibility tree: it is closed as a person would, and the dashboard's
 * heading is then waited for. */
export async function reachDashboard(page, { welcome = null, wait = WAIT } = {}) {
  await page.waitForURL((url) => url.pathname === '/dashboard', wait);
  if (!welcome) return;
  await closeWelcome(welcomeDialog(page, welcome));
  await page.getByRole('heading', { name: 'Dashboard' }).first().waitFor(wait);
}

/**
 * Types the credentials of `who` ({email, password}) key by key on the login page shown and
 * presses Iniciar Sesión; then, unless `dashboard` is false (a sign-in that asks for more, or
 * is refused), waits for the dashboard, closing the first sign-in's welcome when `welcome`
 * says it shows (see reachDashboard).
 */
export async function signInHere(page, who, { wait = WAIT, welcome = null, dashboard = true } = {}) {
  const send = page.getByRole('button', { name: 'Iniciar Sesión' });
  await send.waitFor(wait);
  await typeInto(page.getByLabel('Email', { exact: true }), who.email);
  await typeInto(page.getByLabel('Contraseña', { exact: true }), who.password);
  await send.click();
  if (dashboard) await reachDashboard(page, { welcome, wait });
}

/** Opens the login page and signs `who` in there (see signInHere for the options). */
export async function signIn(t, who, options = {}) {
  await t.open('/login');
  await signInHere(t.page, who, options);
}

/** On the page that asks for a new password: types `password` key by key in both fields,
 * waits for `confirmed` when given (a text the form shows once it accepts them) and sends it. */
export async function setNewPassword(page, password, { confirmed = null } = {}) {
  await page.getByText('Establece tu contraseña', { exact: true }).waitFor(WAIT);
  await typeInto(page.getByLabel('Nueva Contraseña', { exact: true }), password);
  await typeInto(page.getByLabel('Confirmar Contraseña', { exact: true }), password);
  if (confirmed) await page.getByText(confirmed).waitFor(WAIT);
  await page.getByRole('button', { name: 'Establecer Contraseña' }).click();
}

/**
 * Presses Cerrar Sesión and waits for the login page. With `backEnd`, also checks that the
 * back end's session ended: with no token in the request, a guarded call is refused.
 */
export async function signOut(page, { wait = WAIT, backEnd = false } = {}) {
  await page.getByRole('button', { name: 'Cerrar Sesión' }).click();
  await page.waitForURL((url) => url.pathname === '/login', wait);
  if (!backEnd) return;
  const reason = await page.evaluate(() =>
    window.tolvia.call('AuthController', 'GetProfile', [{ token: '' }]).then(
      () => 'answered',
      (r) => `${r.code}: ${r.text}`,
    ),
  );
  assert.equal(reason, 'unauthenticated: unauthenticated');
}

// ---------------------------------------------------------------------------------------
// The page's bound calls and events

/** Every bound call the page sends, with its request, in order. */
export function watchCalls(page) {
  const calls = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/bridge/call')) return;
    try {
      calls.push(request.postDataJSON());
    } catch {
      // not a call
    }
  });
  return {
    calls,
    /** The identity token of the last signed-in call. */
    token: () => calls.findLast((c) => c.args?.[0]?.token)?.args[0].token,
    of: (method) => calls.filter((c) => c.method === method),
  };
}

/** Makes a bound call from the page, as the interface does, with `request` as its one
 * argument; answers its result. */
export const callFromPage = (page, object, method, request) =>
  page.evaluate(([o, m, r]) => window.tolvia.call(o, m, [r]), [object, method, request]);

/** Calls a bound method from the page with the identity token `token`; answers "ok" or the refusal's text. */
export function callAs(page, token, object, method, request) {
  return page.evaluate(
    ([o, m, r]) => window.tolvia.call(o, m, [r]).then(() => 'ok', (reason) => String(reason)),
    [object, method, { ...request, token }],
  );
}

/** Counts the page's bridge calls of one method from now on. */
export function countCalls(page, method) {
  const watched = watchCalls(page);
  return () => watched.of(method).length;
}

/** The answer of the bound call of `method` that `action` makes the page send, once it arrives. */
export async function answerOf(page, method, action) {
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/bridge/call') && r.request().postDataJSON()?.method === method, WAIT),
    action(),
  ]);
  return (await response.json()).result;
}

/**
 * Keeps every event the shell delivers to the page in window.__delivered, in order, as its
 * name and payload ({ name, ...payload }), and lets the test hold them: while
 * window.__holdEvents is true they wait in the page, and window.__releaseEvents() hands them
 * to the interface in order. Installed before the interface loads.
 */
export async function recordDelivered(page) {
  await page.addInitScript(() => {
    const Native = window.EventSource;
    const held = [];
    window.__delivered = [];
    window.__holdEvents = false;
    window.__releaseEvents = () => {
      window.__holdEvents = false;
      for (const deliver of held.splice(0)) deliver();
    };
    window.EventSource = class extends Native {
      addEventListener(name, listener, options) {
        super.addEventListener(
          name,
          (ev) => {
            const deliver = () => {
              let payload = null;
              try {
                payload = JSON.parse(ev.data);
              } catch {
                // not JSON
              }
              window.__delivered.push({ name, ...payload });
              listener(ev);
            };
            if (window.__holdEvents) held.push(deliver);
            else deliver();
          },
          options,
        );
      }
    };
  });
}

/**
 * Keeps, from now on, every event of the given names that reaches the interface through
 * window.tolvia.on, in order, as { name, ...payload } in window.__heard. Answers a reader of
 * them (see heardEvents).
 */
export async function hearEvents(page, names) {
  await page.evaluate((list) => {
    window.__heard = [];
    for (const name of list) window.tolvia.on(name, (payload) => window.__heard.push({ name, ...payload }));
  }, names);
  return () => heardEvents(page);
}

/** The events kept since hearEvents, in order. */
export const heardEvents = (page) => page.evaluate(() => window.__heard);
