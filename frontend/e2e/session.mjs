// Shared steps of the browser tests that run on the local cloud services: records made
// with the sign-in fixtures (signin_fixtures.py), the program's current month, and
// signing in through the login page.

import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const WAIT = { timeout: 30_000 };
/** How long a page may take to show the dashboard's figures (and the first sign-in's welcome,
 * which follows them) on a busy machine: a hang guard, not a budget. */
export const FIGURES_WAIT = { timeout: 60_000 };

/** Runs one command of signin_fixtures.py (arguments as texts) and answers its JSON. */
export function fixture(...args) {
  if (!process.env.TOLVIA_SERVICES_ENV) {
    throw new Error('these browser tests need the local services (TOLVIA_SERVICES_ENV)');
  }
  const out = execFileSync('python3', [join(here, 'signin_fixtures.py'), ...args.map(String)], {
    env: process.env,
    encoding: 'utf8',
    maxBuffer: 16 * 1024 * 1024,
  });
  return JSON.parse(out);
}

/** Makes `who` ({email, name, password}) a signed-up staff member of the community with that role. */
export function member(tenantId, who, role) {
  fixture('user', who.email, role, tenantId, who.password, 'permanent');
  fixture('membership', tenantId, who.email, who.name, role);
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

/** Waits for the dashboard after a sign-in. With `welcome` (a first sign-in: the name the welcome
 * greets, or true for anyone), the welcome dialog that opens over the dashboard once its figures load
 * hides the page from the accessibility tree: it is closed as a person would, and the dashboard's
 * heading is then waited for. */
export async function reachDashboard(page, { welcome = null, wait = WAIT } = {}) {
  await page.waitForURL((url) => url.pathname === '/dashboard', wait);
  if (!welcome) return;
  const name = typeof welcome === 'string' ? `¡Te damos la bienvenida, ${welcome}!` : /^¡Te damos la bienvenida/;
  const dialog = page.getByRole('alertdialog', { name });
  await dialog.waitFor(FIGURES_WAIT);
  await dialog.getByRole('button', { name: '¡Empecemos!' }).click();
  await dialog.waitFor({ ...FIGURES_WAIT, state: 'hidden' });
  await page.getByRole('heading', { name: 'Dashboard' }).first().waitFor(wait);
}

/** Signs `who` ({email, password}) in through the login page and waits for the dashboard (closing
 * the first sign-in's welcome when `welcome` says it shows: see reachDashboard). */
export async function signIn(t, who, wait = WAIT, { welcome = null } = {}) {
  const { page } = t;
  await t.open('/login');
  await page.getByLabel('Email').fill(who.email);
  await page.getByLabel('Contraseña', { exact: true }).fill(who.password);
  await page.getByRole('button', { name: 'Iniciar Sesión' }).click();
  await reachDashboard(page, { welcome, wait });
}

/** Lists the ledger's transactions of the current year (both ends of the range given). */
export async function listYear(page) {
  const { year } = currentMonth();
  await page.getByLabel('Desde', { exact: true }).fill(`${year}-01-01`);
  await page.getByLabel('Hasta', { exact: true }).fill(`${year}-12-31`);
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
