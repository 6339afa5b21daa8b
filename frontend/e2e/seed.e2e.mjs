// The first run of a newcomer: the demo community that `scripts/services up --seed`
// puts on the local services, and its administrator signing in through the real
// interface (new password included) as far as the dashboard.
//
// The test seeds a community of its own (a unique tenant ID and e-mail domain) with
// tolvia-seed on the services of this run (TOLVIA_SERVICES_ENV), so it depends on no
// earlier `up --seed` and never meets another run's accounts. tolvia-seed is taken
// from TOLVIA_SEED, else beside TOLVIA_SERVE.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { accessSync, constants, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { closeWelcome, servePath, setNewPassword, signInHere, signOut, welcomeDialog } from './session.mjs';

const COMMUNITY_NAME = 'Residencial Los Almendros';

function seederPath() {
  if (process.env.TOLVIA_SEED) return process.env.TOLVIA_SEED;
  return join(dirname(servePath()), 'tolvia-seed');
}

function runSeed(tenant, domain) {
  if (process.argv.includes('--fake')) {
    throw new Error('this test needs tolvia-serve on the local services (it cannot run with --fake)');
  }
  const envFile = process.env.TOLVIA_SERVICES_ENV;
  if (!envFile || !existsSync(envFile)) {
    throw new Error(`TOLVIA_SERVICES_ENV does not name the services' settings file (${envFile ?? 'unset'})`);
  }
  const seeder = seederPath();
  accessSync(seeder, constants.X_OK);
  const run = spawnSync(seeder, ['--env', envFile, '--tenant', tenant, '--email-domain', domain], {
    encoding: 'utf8',
    timeout: 60_000,
  });
  if (run.error) throw run.error;
  // The output holds temporary passwords: a failure shows only the error stream.
  assert.equal(run.status, 0, `tolvia-seed failed (status ${run.status}): ${run.stderr}`);
  return run.stdout;
}

/** Checks the seeding's output without ever showing it (it holds passwords). */
function expectIn(output, pattern, what) {
  assert.ok(pattern.test(output), `the seeding's output lacks ${what} (${pattern})`);
}

/** The sign-in lines of a seeding's output: role label -> { email, password }. */
function signInLines(output) {
  const accounts = {};
  for (const match of output.matchAll(/^ {2}(Administrador|Tesorero)\s+(\S+@\S+)\s+temporary password: (\S+)$/gm)) {
    accounts[match[1]] = { email: match[2], password: match[3] };
  }
  return accounts;
}

// One seeding for this file, made on first use.
let seeding;
function seeded() {
  if (!seeding) {
    const tag = `e2e-seed-${Date.now().toString(36)}-${randomBytes(3).toString('hex')}`;
    const domain = `${tag}.example`;
    const output = runSeed(tag, domain);
    seeding = { tag, domain, output, accounts: signInLines(output) };
  }
  return seeding;
}

/** Waits for `target`, failing early with the login card's alert when one shows instead. */
async function expectOnLoginPage(page, target) {
  const alert = page.getByRole('alert');
  await target.or(alert).first().waitFor({ state: 'visible', timeout: 15_000 });
  if (!(await target.first().isVisible())) {
    throw new Error(`the sign-in failed: ${await alert.first().textContent()}`);
  }
}

async function expectDashboard(page) {
  try {
    await page.waitForURL((url) => url.pathname === '/dashboard', { timeout: 20_000 });
  } catch (err) {
    const alert = page.getByRole('alert');
    if (await alert.count()) throw new Error(`no dashboard; the page says: ${await alert.first().textContent()}`);
    throw err;
  }
  // The frame names the seeded community, read back from its record.
  await page.getByText(COMMUNITY_NAME, { exact: true }).first().waitFor({ state: 'visible', timeout: 15_000 });
}

export const tests = [
  {
    name: 'seeding prints both accounts with temporary passwords and a second run changes nothing',
    async run() {
      const { tag, domain, output, accounts } = seeded();
      expectIn(output, new RegExp(`tenant ID ${tag}, due day 5, delinquent after 3 months`), 'the community line');
      expectIn(output, /community record: created/, 'the created community');
      expectIn(output, /residences: 12 created, 0 already present/, 'twelve created residences');
      assert.equal(accounts.Administrador?.email, `admin@${domain}`);
      assert.equal(accounts.Tesorero?.email, `tesoreria@${domain}`);
      for (const [role, { password }] of Object.entries(accounts)) {
        // What a pool with the standard policy accepts: 16 characters with every class.
        assert.ok(
          password.length === 16 && /[a-z]/.test(password) && /[A-Z]/.test(password) && /[0-9]/.test(password) &&
            /[!#$%*+\-=?@^_]/.test(password),
          `the ${role} password does not hold 16 characters of every class`,
        );
      }
      assert.ok(accounts.Administrador.password !== accounts.Tesorero.password, 'both accounts got one password');
      expectIn(output, /they wait on http:\/\/127\.0\.0\.1:\d+\/\S+/, 'the queue address');

      const again = runSeed(tag, domain);
      expectIn(again, /The demo records are already in place: nothing changed\./, 'the nothing-changed line');
      expectIn(again, /residences: 0 created, 12 already present/, 'twelve residences found');
      assert.ok(!/temporary password:/.test(again), 'the second run printed a temporary password');
      expectIn(
        again,
        new RegExp(`Administrador\\s+admin@${domain.replace(/\./g, '\\.')}\\s+\\(password printed`),
        'the administrator without a password',
      );
    },
  },
  {
    name: 'the printed administrator can sign in, set a new password and reach the dashboard',
    async run({ page, open }) {
      const admin = seeded().accounts.Administrador;
      assert.ok(admin, 'the seeding printed no administrator');

      await open('/login');
      await signInHere(page, admin, { dashboard: false });
      await expectOnLoginPage(page, page.getByText('Establece tu contraseña', { exact: true }));

      const chosen = `Almendro#${randomBytes(4).toString('hex')}A`;
      await setNewPassword(page, chosen);
      await expectDashboard(page);

      // The first sign-in ends with the welcome dialog over the dashboard, once its figures load.
      await closeWelcome(welcomeDialog(page, true));

      // The chosen password is now the account's: a new sign-in goes straight in.
      await signOut(page);
      await signInHere(page, { email: admin.email, password: chosen }, { dashboard: false });
      await expectDashboard(page);
      assert.equal(await page.getByText('Establece tu contraseña', { exact: true }).count(), 0);
    },
  },
];
