// The program's today on a computer whose clock is set to UTC, in a real browser against
// tolvia-serve (whose zone is America/Panama) and the local cloud services: at 19:30 in
// Panama it is already the next day in UTC, and the interface must still take Panama's day
// for "Fecha de registro", the payment it stores, the month it calls current and the
// ledger's new transaction.
//
// The browser of this test runs in UTC with its clock fixed at the 19:30 in Panama nearest to
// now; the program keeps the real time (the date stored is the one the interface sends).

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { chromium } from 'playwright-core';
import {
  MONTHS,
  callFromPage,
  fixture,
  houseBox,
  member,
  monthKey,
  openAt,
  openFromNavigation,
  openPaymentDialog,
  openPayments,
  person,
  signIn,
  watchCalls,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const run = randomBytes(4).toString('hex');
const HOUR = 3_600_000;

/** The 19:30 in Panama (00:30 UTC of the next day; Panama keeps no summer time) nearest to now, and its Panama day. */
function panamaEvening(now = Date.now()) {
  const day = new Date(now - 5 * HOUR);
  let instant = Date.UTC(day.getUTCFullYear(), day.getUTCMonth(), day.getUTCDate() + 1, 0, 30);
  if (instant - now > 12 * HOUR) instant -= 24 * HOUR;
  const panama = new Date(instant - 5 * HOUR);
  const year = panama.getUTCFullYear();
  const month = panama.getUTCMonth() + 1;
  const date = `${monthKey(year, month)}-${String(panama.getUTCDate()).padStart(2, '0')}`;
  return { instant, date, year, month };
}

export const tests = [
  {
    name: "at 19:30 in Panama on a UTC computer the interface dates, stores and counts Panama's day",
    async run(t) {
      const who = person('hoy', run, 'tes', 'Tesorera Hoy');
      const tenant = fixture('community', `Hoy ${run}`).tenantId;
      member(tenant, who, 'treasurer');
      fixture('residence', tenant, 'H1', 'Dueña H1', '{house}@hoy.example.com', 5000);
      const evening = panamaEvening();
      const key = monthKey(evening.year, evening.month);

      const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: ['--headless', '--no-sandbox', '--disable-gpu'],
      });
      try {
        const context = await browser.newContext({ timezoneId: 'UTC', viewport: { width: 1280, height: 800 } });
        const page = await context.newPage();
        await page.clock.setFixedTime(new Date(evening.instant));
        const calls = watchCalls(page);
        await signIn({ page, open: (path) => openAt(page, t.startUrl, path) }, who);
        const machineDay = await page.evaluate(() => new Date().toISOString().slice(0, 10));
        assert.notEqual(machineDay, evening.date, 'the browser is on the next day in UTC');

        await openPayments(page);
        await page.getByTestId(`figure-Morosos ${MONTHS[evening.month - 1]}`).waitFor(WAIT);
        const dialog = await openPaymentDialog(page);
        await houseBox(dialog, 'H1').check();
        assert.equal(await dialog.locator('#registration-date').inputValue(), evening.date, 'Fecha de registro');
        await dialog.getByRole('button', { name: 'Guardar' }).click();
        await page.getByText(`Pago de H1 — ${key} registrado.`, { exact: true }).first().waitFor(WAIT);
        const sent = calls.of('RegisterPayment').at(-1).args[0];
        assert.equal(sent.dateLogged, evening.date, 'the date sent');
        const history = await callFromPage(page, 'PaymentController', 'GetPaymentHistory', { token: calls.token(), houseId: 'H1' });
        const stored = history.payments.find((p) => p.monthPaid === key);
        assert.ok(stored, `a payment of ${key} is stored: ${JSON.stringify(history.payments)}`);
        assert.ok(stored.dateLogged.startsWith(evening.date), `stored with ${stored.dateLogged}, not ${evening.date}`);

        await openFromNavigation(page, 'Libro Contable', '/ledger');
        await page.getByRole('button', { name: 'Nueva Transacción' }).click();
        const transaction = page.getByRole('dialog', { name: 'Nueva Transacción' });
        await transaction.waitFor(WAIT);
        assert.equal(await transaction.getByLabel('Fecha', { exact: true }).inputValue(), evening.date, 'the new transaction’s date');
        await page.keyboard.press('Escape');
      } finally {
        await browser.close();
      }
    },
  },
];
