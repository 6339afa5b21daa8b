// The interface for the keyboard and for assistive technology, in a real browser against
// tolvia-serve and the local cloud services: the payments grid of eleven houses is one Tab
// stop that the arrows move inside, and Tab goes on to "Cerrar Sesión" in a few presses;
// axe-core finds nothing serious or critical on any page or dialog of the interface, from
// the sign-in cards to the settings.
//
// Records are made with the sign-in fixtures with unique names; the tests run in order and
// share them.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  FIGURES_WAIT,
  checkAccessibility,
  currentMonth,
  fixture,
  focused,
  houseBox,
  member,
  monthKey,
  openFromNavigation,
  openPaymentDialog,
  openPayments,
  person,
  pickMonth,
  setNewPassword,
  signIn,
  signInHere,
  signOut,
  tabStops,
  typeInto,
  validateImport,
  welcomeDialog,
  writeWorkbook,
} from './session.mjs';

const WAIT = { timeout: 30_000 };
const run = randomBytes(4).toString('hex');
const HOUSES = Array.from({ length: 11 }, (_, i) => `A${String(i + 1).padStart(2, '0')}`);
const work = mkdtempSync(join(tmpdir(), 'tolvia-access-e2e-'));

const state = {
  community: { name: `Accesible ${run}` },
  second: { name: `Accesible Dos ${run}` },
  admin: person('acc', run, 'admin', 'Admin Accesible'),
  member: person('acc', run, 'miembro', 'Miembro Accesible'),
  fresh: { ...person('acc', run, 'nuevo', 'Nuevo Accesible'), newPassword: `Nue${run}Bb2!` },
};

function setUp() {
  if (state.ready) return;
  const c = (state.community.id = fixture('community', state.community.name).tenantId);
  state.second.id = fixture('community', state.second.name).tenantId;
  member(c, state.admin, 'admin');
  member(c, state.member, 'treasurer');
  member(c, state.fresh, 'admin', 'temporary');
  fixture('membership', state.second.id, state.fresh.email, state.fresh.name, 'treasurer');
  fixture('residence', c, HOUSES.join(','), 'Dueño {house} Núñez', '{house}@acceso.example.com', 7500);
  const { year } = currentMonth();
  fixture('payment', c, 'A01', monthKey(year, 1), 7500, 'confirmed');
  fixture('payment', c, 'A02', monthKey(year, 1), 7500, 'confirmed');
  state.ready = true;
}

/** Checks the page, and answers the dialog once it is checked too. */
async function checked(page, what, dialog) {
  if (dialog) await dialog.waitFor(WAIT);
  await checkAccessibility(page, what);
  return dialog;
}

/** Closes a dialog with its "Cancelar" button and waits for it to go. */
async function cancel(dialog) {
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  await dialog.waitFor({ state: 'hidden', ...WAIT });
}

export const tests = [
  {
    name: 'the payments grid of 11 houses is one Tab stop: arrows inside, Tab on to Cerrar Sesión',
    async run(t) {
      setUp();
      const { page } = t;
      const { year } = currentMonth();
      await signIn(t, state.admin);
      await openPayments(page);
      await page.getByRole('button', { name: 'Registrar', exact: true }).focus();

      // Forward from the page's first button: one stop in the grid, on the first house.
      const toGrid = await tabStops(page, /^button "A01 /);
      assert.equal(toGrid.filter((s) => s.inGrid).length, 1, JSON.stringify(toGrid));
      const onward = await tabStops(page, 'button "Cerrar Sesión"', { max: 25 });
      assert.equal(onward.filter((s) => s.inGrid).length, 0, `Tab leaves the grid at once: ${JSON.stringify(onward)}`);

      // Back into the grid, then by the arrows, Home and End.
      const back = await tabStops(page, /^button "A01 /, { back: true, max: 25 });
      assert.equal(back.filter((s) => s.inGrid).length, 1, JSON.stringify(back));
      // Each key and where the focus lands (page 1 shows A01 to A10).
      const keys = [
        ['ArrowRight', `button "Casa A01, enero ${year}, Pagado"`],
        ['ArrowDown', `button "Casa A02, enero ${year}, Pagado"`],
        ['ArrowDown', `button "Casa A03, enero ${year}, Moroso"`],
        ['ArrowUp', `button "Casa A02, enero ${year}, Pagado"`],
        ['ArrowUp', `button "Casa A01, enero ${year}, Pagado"`],
        ['ArrowUp', 'button "Ene"'],
        ['ArrowLeft', 'columnheader "Residencia"'],
        ['Control+End', /^gridcell "0\/\d+/],
        ['Home', 'button "A10 Dueño A10 Núñez"'],
        ['ArrowUp', 'button "A09 Dueño A09 Núñez"'],
        ['ArrowRight', `button "Casa A09, enero ${year}, Moroso"`],
      ];
      for (const [key, expected] of keys) {
        await page.keyboard.press(key);
        const now = await focused(page);
        if (expected instanceof RegExp) assert.match(now, expected, key);
        else assert.equal(now, expected, key);
      }
      // Enter on a month cell does what a click does: the detail of that house and month.
      await page.keyboard.press('Enter');
      await page.getByTestId('history-title').filter({ hasText: `Pagos de A09 — ${monthKey(year, 1)}` }).waitFor(WAIT);
      await signOut(page);
    },
  },
  {
    name: 'axe-core: the sign-in cards, the first sign-in’s welcome, the community choice',
    async run(t) {
      setUp();
      const { page } = t;
      await t.open('/login');
      await page.getByRole('button', { name: 'Iniciar Sesión' }).waitFor(WAIT);
      const lesser = await checkAccessibility(page, 'the login card');
      // The card stands in the page's main landmark.
      assert.deepEqual(lesser.filter((v) => ['region', 'landmark-one-main', 'heading-order'].includes(v.id)), []);
      await signInHere(page, { email: state.admin.email, password: 'No-es-la-clave1!' }, { dashboard: false });
      await page.getByRole('alert').waitFor(WAIT);
      await checkAccessibility(page, 'the login card with a refusal');

      await signInHere(page, state.fresh, { dashboard: false });
      await page.getByText('Establece tu contraseña', { exact: true }).waitFor(WAIT);
      assert.deepEqual((await checkAccessibility(page, 'the new-password card')).filter((v) => v.id === 'region'), []);
      await setNewPassword(page, state.fresh.newPassword, { confirmed: '✓ La contraseña cumple todos los requisitos' });
      await page.waitForURL((url) => url.pathname === '/select-community', WAIT);
      await page.getByRole('heading', { name: 'Elige una comunidad' }).waitFor(WAIT);
      assert.deepEqual((await checkAccessibility(page, 'the community choice')).filter((v) => v.id === 'region'), []);
      await page.getByRole('button', { name: new RegExp(state.community.name) }).click();
      await checked(page, 'the welcome dialog', welcomeDialog(page, state.fresh.name));
      await page.getByRole('button', { name: '¡Empecemos!' }).click();
      await page.getByRole('heading', { name: 'Dashboard' }).first().waitFor(WAIT);
      await checkAccessibility(page, 'the dashboard');
      await signOut(page);
    },
  },
  {
    name: 'axe-core: residences, payments and their dialogs',
    async run(t) {
      setUp();
      const { page } = t;
      await signIn(t, state.admin);

      await openFromNavigation(page, 'Residencias', '/residences');
      await page.getByRole('table').waitFor(WAIT);
      await checkAccessibility(page, 'the residences page');
      await page.getByRole('button', { name: 'Nueva Residencia' }).click();
      let dialog = await checked(page, 'Nueva Residencia', page.getByRole('dialog', { name: 'Nueva Residencia' }));
      await dialog.getByRole('button', { name: 'Guardar' }).click();
      await dialog.locator('[aria-invalid="true"]').first().waitFor(WAIT);
      await checkAccessibility(page, 'Nueva Residencia with its field messages');
      await cancel(dialog);
      const row = page.getByRole('table').locator('tbody tr').filter({ hasText: 'A06' });
      await row.getByRole('button', { name: 'Editar' }).click();
      await cancel(await checked(page, 'Editar Residencia', page.getByRole('dialog', { name: 'Editar Residencia' })));
      await row.getByRole('button', { name: 'Dar de Baja' }).click();
      await cancel(await checked(page, 'Dar de Baja', page.getByRole('alertdialog', { name: 'Dar de Baja' })));

      await openPayments(page);
      await checkAccessibility(page, 'the payments overview');
      dialog = await openPaymentDialog(page);
      await checkAccessibility(page, 'Registrar Pago');
      await houseBox(dialog, 'A03').check();
      await checkAccessibility(page, 'Registrar Pago with one house');
      await houseBox(dialog, 'A04').check();
      await checkAccessibility(page, 'Registrar Pago with two houses');
      await dialog.getByLabel('Paz y salvo (condonar)').check();
      await checkAccessibility(page, 'Registrar Pago, paz y salvo');
      await dialog.getByLabel('Paz y salvo (condonar)').uncheck();
      await dialog.getByRole('button', { name: 'Varios', exact: true }).click();
      await dialog.getByLabel('Desde', { exact: true }).click();
      const months = await checked(page, 'the month picker', page.getByRole('dialog', { name: 'Seleccionar mes' }));
      await months.getByRole('button', { name: 'Ene', exact: true }).click();
      await months.waitFor({ state: 'detached', ...WAIT });
      await pickMonth(dialog, 'Hasta', 2);
      await dialog.getByText('Total sugerido:').waitFor(WAIT);
      await checkAccessibility(page, 'Registrar Pago, a range of months with its summary');
      await dialog.getByRole('button', { name: 'Registrar 6 cuotas' }).waitFor(WAIT);
      await dialog.getByRole('button', { name: 'Cargo o Multa', exact: true }).click();
      // The dialog takes the charge's title, and its houses are chosen one at a time.
      dialog = await checked(page, 'the charge dialog', page.getByRole('dialog', { name: 'Registrar Cargo o Multa' }));
      await dialog.getByRole('button', { name: 'A03 Dueño A03 Núñez $75.00', exact: true }).waitFor(WAIT);
      await dialog.getByRole('button', { name: 'Registrar', exact: true }).click();
      await dialog.getByText('El concepto es obligatorio').waitFor(WAIT);
      await checkAccessibility(page, 'the charge dialog with its field messages');
      await cancel(dialog);

      // The detail of a house, its charge dialog and the revert of a charge.
      await page.getByRole('button', { name: 'Detallado' }).click();
      await page.getByText('Selecciona una residencia para comenzar.').waitFor(WAIT);
      await checkAccessibility(page, 'the detail without a house');
      await page.getByRole('list', { name: 'Residencias' }).getByRole('button', { name: /^A05/ }).click();
      await page.getByTestId('history-title').filter({ hasText: 'A05' }).waitFor(WAIT);
      await page.getByRole('button', { name: 'Registrar Cargo' }).click();
      dialog = page.getByRole('dialog', { name: 'Registrar Cargo o Multa' });
      await checked(page, 'the charge dialog of a house', dialog);
      await typeInto(dialog.getByLabel('Concepto', { exact: true }), 'Multa por ruido');
      await typeInto(dialog.getByLabel('Monto ($)'), '25');
      await dialog.getByRole('button', { name: 'Registrar', exact: true }).click();
      await page.getByText('Cargo registrado para A05.').first().waitFor(WAIT);
      const charges = page.getByRole('table', { name: 'Cargos' });
      await charges.getByText('Multa por ruido').waitFor(WAIT);
      await checkAccessibility(page, 'the detail of a house with a charge');
      await charges.getByRole('button', { name: 'Revertir' }).click();
      await cancel(await checked(page, 'Revertir cargo', page.getByRole('alertdialog', { name: 'Revertir cargo' })));
      await signOut(page);
    },
  },
  {
    name: 'axe-core: the import, before and after a dry run, its confirmation and its result',
    async run(t) {
      setUp();
      const { page } = t;
      const year = currentMonth().year - 1;
      const book = join(work, `pagos_${year}.xlsx`);
      const mixed = join(work, `mixto_${year}.xlsx`);
      writeWorkbook('houses', book, 6, year);
      writeWorkbook('mixed', mixed, year);
      await signIn(t, state.admin);
      await openFromNavigation(page, 'Importar', '/payments/import');
      await page.getByRole('heading', { name: 'Importar Pagos' }).waitFor(WAIT);
      await checkAccessibility(page, 'the import page');

      await validateImport(page, mixed, '120', year);
      await page.getByText('Corrija los errores antes de poder importar.').waitFor(WAIT);
      await checkAccessibility(page, 'a dry run with errors');
      await validateImport(page, book, '120', year);
      await page.getByText('Revise las advertencias. Puede continuar con la importación previa confirmación.').waitFor(WAIT);
      await checkAccessibility(page, 'a dry run with warnings');
      await page.getByRole('button', { name: 'Importar', exact: true }).click();
      const confirm = await checked(page, 'the import confirmation', page.getByRole('alertdialog'));
      await confirm.getByRole('button', { name: 'Importar de todas formas' }).click();
      await page.getByText('Resultado de la Importación').waitFor({ timeout: 60_000 });
      await checkAccessibility(page, 'the import result');
      await signOut(page);
    },
  },
  {
    name: 'axe-core: communications, reports, ledger, staff, invitations and settings, with their dialogs',
    async run(t) {
      setUp();
      const { page } = t;
      await signIn(t, state.admin);
      // Once its figures show (its placeholders are there only for a moment).
      await page.getByTestId('dashboard-cards').waitFor(FIGURES_WAIT);
      await checkAccessibility(page, 'the dashboard with its figures');

      await openFromNavigation(page, 'Comunicaciones', '/communications');
      await page.getByRole('button', { name: 'Crear plantilla' }).first().waitFor(WAIT);
      await checkAccessibility(page, 'the templates');
      await page.getByRole('button', { name: 'Crear plantilla' }).first().click();
      await cancel(await checked(page, 'Nueva plantilla', page.getByRole('dialog', { name: 'Nueva plantilla' })));
      await page.getByRole('tab', { name: 'Enviar' }).click();
      await page.getByRole('button', { name: 'Nueva comunicación' }).first().click();
      await page.getByLabel('Seleccionar todos los destinatarios visibles').waitFor(WAIT);
      await checkAccessibility(page, 'the recipients step');
      await page.getByLabel('Seleccionar todos los destinatarios visibles').check();
      await page.getByRole('button', { name: 'Siguiente' }).click();
      await page.getByLabel('Asunto').waitFor(WAIT);
      await checkAccessibility(page, 'the content step');
      await typeInto(page.getByLabel('Asunto'), 'Aviso {{houseID}}');
      await typeInto(page.getByLabel('Mensaje'), 'Hola {{ownerName}}.');
      await page.getByRole('button', { name: 'Siguiente' }).click();
      await page.getByTestId('compose-review').waitFor(WAIT);
      await checkAccessibility(page, 'the review step');

      await openFromNavigation(page, 'Reportes', '/reports');
      await page.getByRole('heading', { name: 'Reportes' }).first().waitFor(WAIT);
      await checkAccessibility(page, 'the reports page');

      await openFromNavigation(page, 'Libro Contable', '/ledger');
      await page.getByText('No hay transacciones registradas.').waitFor(WAIT);
      await checkAccessibility(page, 'the ledger');
      await page.getByRole('button', { name: 'Nueva Transacción' }).click();
      const transaction = await checked(page, 'Nueva Transacción', page.getByRole('dialog', { name: 'Nueva Transacción' }));
      await transaction.getByRole('button', { name: 'Guardar' }).click();
      await checkAccessibility(page, 'Nueva Transacción with its field messages');
      await cancel(transaction);
      await page.getByRole('tab', { name: 'Conciliación Bancaria' }).click();
      await page.getByRole('button', { name: 'Conciliar Saldos' }).waitFor(WAIT);
      await checkAccessibility(page, 'the reconciliation');

      await openFromNavigation(page, 'Staff', '/staff');
      const other = page.getByRole('table').locator('tbody tr').filter({ hasText: state.member.email });
      await other.waitFor(WAIT);
      await checkAccessibility(page, 'the staff page');
      await page.getByRole('button', { name: 'Invitar' }).click();
      await cancel(await checked(page, 'Invitar', page.getByRole('dialog', { name: 'Invitar Miembro del Staff' })));
      await other.getByRole('button', { name: 'Cambiar Rol' }).click();
      await cancel(await checked(page, 'Cambiar Rol', page.getByRole('dialog', { name: 'Cambiar Rol' })));
      await other.getByRole('button', { name: 'Dar de Baja' }).click();
      await cancel(await checked(page, 'Dar de Baja of a member', page.getByRole('alertdialog', { name: 'Dar de Baja' })));

      await openFromNavigation(page, 'Mis Invitaciones', '/invitations');
      await page.getByRole('heading', { name: 'Mis Invitaciones' }).first().waitFor(WAIT);
      await checkAccessibility(page, 'my invitations');

      await openFromNavigation(page, 'Configuración', '/settings');
      await page.getByLabel('Meses de morosidad').waitFor(WAIT);
      await checkAccessibility(page, 'the general settings');
      await page.getByRole('tab', { name: 'Seguridad' }).click();
      await page.getByRole('button', { name: 'Activar MFA' }).click();
      await page.getByTestId('mfa-secret').waitFor(WAIT);
      await cancel(await checked(page, 'the MFA enrolment', page.getByRole('dialog', { name: 'Activar Autenticación de Dos Factores' })));

      // The narrow window: the menu button and the navigation panel.
      await page.setViewportSize({ width: 700, height: 700 });
      try {
        await page.getByRole('button', { name: 'Abrir menú' }).click();
        const panel = await checked(page, 'the navigation panel', page.getByRole('dialog', { name: 'Navegación' }));
        await page.keyboard.press('Escape');
        await panel.waitFor({ state: 'hidden', ...WAIT });
      } finally {
        await page.setViewportSize({ width: 1280, height: 800 });
      }
      await signOut(page);
    },
  },
];
