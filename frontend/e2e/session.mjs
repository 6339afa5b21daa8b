// What several browser roads share: the records made on the local services by
// signin_fixtures.py, and signing a user in through the login page.

import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

/** Runs signin_fixtures.py with `args` and answers its JSON. */
export function fixture(...args) {
  if (!process.env.TOLVIA_SERVICES_ENV) {
    throw new Error('these browser tests need the local services (TOLVIA_SERVICES_ENV)');
  }
  const out = execFileSync('python3', [join(here, 'signin_fixtures.py'), ...args], {
    env: process.env,
    encoding: 'utf8',
    maxBuffer: 16 * 1024 * 1024,
  });
  return JSON.parse(out);
}

/** Signs `who` ({ email, password }) in on the login page and waits for the dashboard. */
export async function signIn(t, who, wait = { timeout: 30_000 }) {
  const { page } = t;
  await t.open('/login');
  await page.getByLabel('Email').fill(who.email);
  await page.getByLabel('Contraseña', { exact: true }).fill(who.password);
  await page.getByRole('button', { name: 'Iniciar Sesión' }).click();
  await page.waitForURL((url) => url.pathname === '/dashboard', wait);
}
