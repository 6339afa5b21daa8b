// A treasurer walks every page the interface offers and opens every dialog there, in a real
// browser against tolvia-serve and the local cloud services. The back end keeps some methods
// to administrators (templates, residences, staff, settings, import); the interface must
// offer a treasurer no control that calls one, so no call of the walk is refused for lack
// of rights and the treasurer is never signed out.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  FIGURES_WAIT,
  currentMonth,
  fixture,
  listYear,
  member,
  monthKey,
  navigation as nav,
  openFromNavigation,
  signIn,
  typeInto,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const run = randomBytes(4).toString('hex');
const treasurer = { email: `walk.tesorera.${run}@example.com`, name: 'Tesorera Paseo', password: `Wlk${run}Aa1!` };

const SIGN_OUT_WORDS = /unauthenticated|token expired|unauthorized|forbidden/i;

/** Keeps every bound call the page makes and every one refused with a sign-out word. */
function watchRefusals(page) {
  const calls = [];
  const refused = [];
  page.on('response', async (response) => {
    if (!response.url().endsWith('/bridge/call')) return;
    let name = '?';
    try {
      const body = response.request().postDataJSON();
      name = `${body.object}.${body.method}`;
    } catch {
      // a body that is not JSON names no call
    }
    calls.push(name);
    let reply;
    try {
      reply = await response.json();
    } catch {
      return;
    }
    if (reply && typeof reply === 'object' && 'error' in reply && SIGN_OUT_WORDS.test(String(reply.error))) {
      refused.push(`${name}: ${reply.error}`);
    }
  });
  return { calls, refused };
}

/** Opens a dialog with its button, checks its title and closes it with Escape. */
async function openAndClose(page, button, title, role = 'dialog') {
  await button.click();
  const dialog = page.getByRole(role, { name: title });
  await dialog.waitFor(WAIT);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached', ...WAIT });
}

const state = {};

/**
 * One leg of the walk: signs the treasurer in with the calls watched, walks, then checks that
 * no call was refused for lack of rights and that the treasurer is still signed in.
 */
function leg(name, walk) {
  return {
    name: `a treasurer walks ${name} without a refused call`,
    async run(t) {
      const { page } = t;
      makeCommunity();
      const watched = watchRefusals(page);
      await signIn(t, treasurer);
      await walk(page, watched);
      assert.deepEqual(watched.refused, []);
      assert.notEqual(new URL(page.url()).pathname, '/login', 'still signed in');
    },
  };
}

export const tests = [
  leg('the dashboard and the residences, offered no administrators\' page', async (page) => {
    await page.getByTestId('dashboard-cards').waitFor(FIGURES_WAIT);
    for (const label of ['Importar', 'Staff', 'Configuración']) {
      assert.equal(await nav(page).getByRole('link', { name: label, exact: true }).count(), 0, label);
    }
    await openFromNavigation(page, 'Residencias', '/residences');
    await page.getByRole('table', { name: 'Residencias' }).waitFor(WAIT);
    assert.equal(await page.getByRole('button', { name: 'Nueva Residencia' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Editar' }).count(), 0);
  }),
  leg('the payments page and its dialogs', async (page, watched) => {
    const { year, month } = currentMonth();
    await openFromNavigation(page, 'Pagos', '/payments');
    await page.getByTestId('grid-summary').filter({ hasText: 'residencias activas' }).waitFor(WAIT);
    await openAndClose(page, page.getByRole('button', { name: 'Registrar', exact: true }), 'Registrar Pago');
    await page.locator(`tr[data-house="T1"] button[data-month="${monthKey(year, month)}"]`).click();
    await page.getByTestId('history-title').filter({ hasText: 'Pagos de T1' }).waitFor(WAIT);
    await page.getByRole('table', { name: 'Pagos' }).waitFor(WAIT);
    await page.getByRole('button', { name: 'Registrar Cargo' }).click();
    const charge = page.getByRole('dialog', { name: 'Registrar Cargo o Multa' });
    await typeInto(charge.getByLabel('Concepto', { exact: true }), 'Multa de prueba');
    await typeInto(charge.getByLabel('Monto ($)'), '10');
    await charge.getByRole('button', { name: 'Registrar', exact: true }).click();
    await charge.waitFor({ state: 'detached', ...WAIT });
    const charges = page.getByRole('table', { name: 'Cargos' });
    await charges.getByText('Multa de prueba').waitFor(WAIT);
    await openAndClose(page, charges.getByRole('button', { name: 'Revertir' }), 'Revertir cargo', 'alertdialog');
    await page.getByRole('region', { name: 'Estado de Cuenta' }).getByRole('button', { name: 'Generar Excel' }).click();
    await page.getByTestId('account-statement-line').filter({ hasText: 'Reporte generado correctamente' }).waitFor(WAIT);
    // The watch saw the leg's calls (the charge among them).
    assert.ok(watched.calls.includes('ChargeController.RegisterCharge'), watched.calls.join(', '));
  }),
  leg('the communications and the reports', async (page) => {
    await openFromNavigation(page, 'Comunicaciones', '/communications');
    await page.getByText('No hay plantillas.', { exact: true }).waitFor(WAIT);
    assert.equal(await page.getByRole('button', { name: 'Crear plantilla' }).count(), 0);
    await page.getByRole('tab', { name: 'Enviar' }).click();
    await page.getByRole('button', { name: 'Nueva comunicación' }).first().click();
    await page.getByRole('button', { name: 'Cancelar' }).click();
    await openFromNavigation(page, 'Reportes', '/reports');
    await page.getByRole('heading', { name: 'Reportes', level: 2 }).waitFor(WAIT);
  }),
  leg('the ledger, the invitations and the administrators\' routes typed by hand', async (page) => {
    const { year } = currentMonth();
    await openFromNavigation(page, 'Libro Contable', '/ledger');
    await listYear(page);
    await page.getByText('No hay transacciones registradas.').waitFor(WAIT);
    await page.getByRole('button', { name: 'Nueva Transacción' }).click();
    const create = page.getByRole('dialog', { name: 'Nueva Transacción' });
    await typeInto(create.getByLabel('Monto'), '30');
    await typeInto(create.getByLabel('Descripción'), 'Jardinería');
    await create.getByLabel('Fecha').fill(`${year}-01-15`);
    await create.getByRole('button', { name: 'Guardar' }).click();
    await create.waitFor({ state: 'detached', ...WAIT });
    const row = page.getByRole('table', { name: 'Transacciones' }).locator('tbody tr').filter({ hasText: 'Jardinería' });
    await openAndClose(page, row.getByRole('button', { name: 'Editar' }), 'Editar Transacción');
    await openAndClose(page, row.getByRole('button', { name: 'Eliminar' }), 'Eliminar Transacción', 'alertdialog');
    await page.getByRole('tab', { name: 'Conciliación Bancaria' }).click();
    await page.getByRole('button', { name: 'Conciliar Saldos' }).waitFor(WAIT);

    await openFromNavigation(page, 'Mis Invitaciones', '/invitations');
    await page.getByText('No tienes invitaciones pendientes.').waitFor(WAIT);

    for (const path of ['/staff', '/settings', '/payments/import']) {
      await page.evaluate((to) => {
        window.history.pushState({}, '', to);
        window.dispatchEvent(new PopStateEvent('popstate'));
      }, path);
      await page.waitForURL((url) => url.pathname === '/dashboard', WAIT);
    }
    await page.getByTestId('dashboard-cards').waitFor(FIGURES_WAIT);
  }),
];

// The community of the walk, made once, by the first leg before it signs in.
function makeCommunity() {
  if (state.community) return;
  const { year, month } = currentMonth();
  state.community = fixture('community', `Paseo ${run}`).tenantId;
  member(state.community, treasurer, 'treasurer');
  fixture('residence', state.community, 'T1,T2,T3', 'Dueño {house}', `{house}.${run}@example.com`, 5000);
  fixture('payment', state.community, 'T1', monthKey(year, month), 5000, 'confirmed');
}
