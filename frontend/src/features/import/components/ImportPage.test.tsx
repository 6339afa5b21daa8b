import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installFakeBridge, refusal, type FakeHandler } from '../../../test/fakeBridge';
import { renderPage } from '../../../test/renderPage';
import { signIn, signOutStore } from '../../../test/auth';
import { useAuthStore } from '../../../stores/auth';
import { useLedgerChanges } from '../../../stores/ledgerChanges';
import { ImportPage } from './ImportPage';

const preview = {
  targetYear: 2025,
  totalRows: 3,
  validRows: 2,
  errorRows: 0,
  residencesToCreate: 2,
  residencesToUpdate: 0,
  residentsToCreate: 2,
  paymentsToCreate: 5,
  paymentsToOverwrite: 0,
  paymentsToSkip: 1,
  totalAmountCents: 60000,
  incompleteHouseCount: 0,
};

function dryRun(extra: object = {}) {
  return { errors: [], warnings: [], preview, incompleteHouses: [], ...extra };
}

const imported = {
  total: 2,
  succeeded: 1,
  failed: 1,
  items: [
    {
      index: 4,
      error: 'batch write failed',
      errorNote: { code: 'WRITE_FAILED' },
      houseId: 'A1',
      residentName: 'Ana',
      phone: '60000000',
    },
    {
      index: 6,
      houseId: '2',
      residentName: 'Beto',
      notes: [{ code: 'AMBIGUOUS_DATE', cell: 'H6', value: '10-julio', date: '2026-07-05' }],
    },
  ],
  paymentCount: 5,
  totalAmountCents: 60000,
  createdBy: 'admin@example.com',
  verification: {
    expectedAmountCents: 60000,
    actualAmountCents: 48000,
    expectedPaymentCount: 5,
    actualPaymentCount: 4,
    expectedResidenceCount: 2,
    actualResidenceCount: 1,
    sampledCount: 5,
    issues: [{ severity: 'WARNING', code: 'COUNT_MISMATCH', message: 'expected 2 new residences, found 1' }],
  },
};

function setup(handlers: Record<string, FakeHandler>) {
  const bridge = installFakeBridge(handlers);
  renderPage('/payments/import', <ImportPage />);
  return bridge;
}

async function chooseWorkbook(user: ReturnType<typeof userEvent.setup>, name = 'pagos.xlsx', size = 2048) {
  const file = new File([new Uint8Array(size)], name, { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
  await user.upload(screen.getByTestId('import-file'), file);
  return file;
}

// Each test walks the page through several calls.
const WALK = 30_000;

describe('ImportPage', () => {
  beforeEach(() => signIn('admin'));
  afterEach(() => signOutStore());

  it('the file box opens the file chooser on Space as on Enter, like a button, without scrolling the page', async () => {
    setup({});
    const click = vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(() => {});
    try {
      const box = screen.getByRole('button', { name: 'Archivo Excel' });
      box.focus();
      const user = userEvent.setup();
      const down = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
      act(() => {
        box.dispatchEvent(down);
      });
      expect(down.defaultPrevented).toBe(true);
      expect(click).not.toHaveBeenCalled();
      act(() => {
        box.dispatchEvent(new KeyboardEvent('keyup', { key: ' ', bubbles: true, cancelable: true }));
      });
      expect(click).toHaveBeenCalledTimes(1);
      await user.keyboard('{Enter}');
      expect(click).toHaveBeenCalledTimes(2);
      await user.keyboard(' ');
      expect(click).toHaveBeenCalledTimes(3);
    } finally {
      click.mockRestore();
    }
  });

  it('validates, shows the preview and issues in Spanish, and imports after confirming the warnings', async () => {
    const user = userEvent.setup();
    const bridge = setup({
      'PaymentController.ValidatePaymentsImport': () =>
        dryRun({
          warnings: [{ index: 4, houseId: 'A1', code: 'MISSING_EMAIL', message: 'no email on file' }],
          incompleteHouses: [{ houseId: 'A1', ownerName: 'Ana', missingFields: ['email', 'phone'], impact: 'No podrá recibir notificaciones ni ser contactado' }],
          preview: { ...preview, incompleteHouseCount: 1, sheet: 'Cuotas 2025' },
        }),
      'PaymentController.ImportPayments': () => imported,
    });
    const validate = screen.getByRole('button', { name: 'Validar' });
    expect(validate).toBeDisabled();
    await chooseWorkbook(user);
    expect(await screen.findByText('pagos.xlsx')).toBeInTheDocument();
    expect(screen.getByText('0.00 MB')).toBeInTheDocument();
    await user.type(screen.getByLabelText(/Cuota mensual/), '120');
    await user.click(screen.getByRole('button', { name: 'Feb' }));
    await waitFor(() => expect(validate).toBeEnabled());
    await user.click(validate);

    expect(await screen.findByText('Resultado de la validación')).toBeInTheDocument();
    expect(screen.getByText('Revise las advertencias. Puede continuar con la importación previa confirmación.')).toBeInTheDocument();
    expect(screen.getByText('Resumen de la importación — Año 2025')).toBeInTheDocument();
    expect(screen.getByText('Hoja leída: "Cuotas 2025"')).toBeInTheDocument();
    expect(screen.getByText('2 / 3')).toBeInTheDocument();
    expect(screen.getByText('No se registró un correo electrónico para esta residencia.')).toBeInTheDocument();
    expect(screen.getByText('Correo electrónico, Teléfono')).toBeInTheDocument();
    expect(screen.getByText('Casas con datos incompletos')).toBeInTheDocument();

    const sent = bridge.calls.find((c) => c.method === 'ValidatePaymentsImport')!.args[0] as Record<string, unknown>;
    expect(sent.defaultMonthlyFeeCents).toBe(12000);
    expect(sent.splitStartMonth).toBe(2);
    expect(sent.targetYear).toBe(new Date().getFullYear());
    expect(sent.overwriteExisting).toBe(false);
    expect(String(sent.fileBase64)).toMatch(/^data:/);

    await user.click(screen.getByRole('button', { name: 'Importar' }));
    const dialog = await screen.findByRole('alertdialog').catch(() => screen.getByRole('dialog'));
    expect(within(dialog).getByText('Confirmar importación con advertencias')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Importar de todas formas' }));

    expect(await screen.findByText('Resultado de la Importación')).toBeInTheDocument();
    expect(screen.queryByText('Resultado de la validación')).not.toBeInTheDocument();
    expect(screen.getByText(/1 de 2 filas importadas correctamente\./)).toBeInTheDocument();
    expect(screen.getByText(/1 filas fallaron\./)).toBeInTheDocument();
    expect(screen.getByText('Error al guardar los datos; la fila no se importó. Intente nuevamente.')).toBeInTheDocument();
    expect(
      screen.getByText('No se encontró una fecha en la referencia; el pago se importa con la fecha de vencimiento del mes (celda H6: «10-julio»; se usó el 5 de julio de 2026).'),
    ).toBeInTheDocument();
    expect(screen.queryByText('Residencias importadas')).not.toBeInTheDocument();
    expect(screen.getByText('Registrado por')).toBeInTheDocument();
    expect(screen.getByTestId('verification-warning')).toHaveTextContent('Se esperaban 2 residencias nuevas y se encontraron 1.');
    expect(screen.queryByText(/expected 2 new residences/)).not.toBeInTheDocument();
    expect(screen.queryByTestId('verification-critical')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Importar' })).toBeDisabled();
  }, WALK);

  it('blocks the import while the dry run has errors and after any change', async () => {
    const user = userEvent.setup();
    setup({
      'PaymentController.ValidatePaymentsImport': () =>
        // A sheet whose header is not the import's: nothing was read, year 0.
        dryRun({
          errors: [
            {
              index: 0,
              code: 'MISSING_HEADERS',
              message: 'missing required column',
              sheet: 'Instrucciones',
              cell: 'B3',
              expected: 'NO. DE CASA',
            },
          ],
          preview: { ...preview, targetYear: 0, totalRows: 0, validRows: 0 },
        }),
    });
    await chooseWorkbook(user);
    await user.type(screen.getByLabelText(/Cuota mensual/), '120');
    await user.click(screen.getByRole('button', { name: 'Validar' }));
    expect(await screen.findByText('Corrija los errores antes de poder importar.')).toBeInTheDocument();
    expect(
      screen.getByText(
        'Faltan columnas obligatorias en el encabezado del archivo (hoja «Instrucciones»; celda B3; se esperaba «NO. DE CASA»).',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText(/Año 0/)).not.toBeInTheDocument();
    expect(screen.queryByText(/Resumen de la importación/)).not.toBeInTheDocument();
    const row = screen.getByText(/Faltan columnas obligatorias/).closest('tr')!;
    expect(within(row).getAllByRole('cell')[0]).toHaveTextContent('—');
    expect(screen.getByRole('button', { name: 'Importar' })).toBeDisabled();
  }, WALK);

  it('shows the running import’s phases and counts from its own progress events only', async () => {
    const user = userEvent.setup();
    let answer: (value: unknown) => void = () => {};
    const bridge = setup({
      'PaymentController.ValidatePaymentsImport': () => dryRun(),
      'PaymentController.ImportPayments': () => new Promise((resolve) => (answer = resolve)),
    });
    await chooseWorkbook(user);
    await user.type(screen.getByLabelText(/Cuota mensual/), '120');
    await user.click(screen.getByRole('button', { name: 'Validar' }));
    await user.click(await screen.findByRole('button', { name: 'Importar' }));
    const text = await screen.findByTestId('import-progress');
    expect(text).toHaveTextContent('Procesando filas y guardando en el sistema…');
    await waitFor(() => expect(bridge.calls.some((c) => c.method === 'ImportPayments')).toBe(true));
    const progressId = (bridge.calls.find((c) => c.method === 'ImportPayments')?.args[0] as { progressId: string }).progressId;
    expect(progressId).toMatch(/^imp-[A-Za-z0-9_-]+$/);
    const bar = () => Number(screen.getByRole('progressbar').getAttribute('aria-valuenow'));

    act(() => void bridge.emit('import:progress', { progressId, phase: 'analysing', completed: 200, total: 400 }));
    expect(text).toHaveTextContent('Analizando 200 de 400 filas');
    const analysing = bar();
    act(() => void bridge.emit('import:progress', { progressId, phase: 'writing', completed: 120, total: 400 }));
    expect(text).toHaveTextContent('Escribiendo 120 de 400');
    expect(bar()).toBeGreaterThan(analysing);
    // Another import's events (another window, another page) are not this one's.
    act(() => void bridge.emit('import:progress', { progressId: 'imp-other', phase: 'verifying', completed: 0, total: 0 }));
    expect(text).toHaveTextContent('Escribiendo 120 de 400');
    act(() => void bridge.emit('import:progress', { progressId, phase: 'verifying', completed: 0, total: 0 }));
    expect(text).toHaveTextContent('Verificando lo guardado…');

    act(() => answer({ total: 1, succeeded: 1, failed: 0, items: [{ index: 4 }] }));
    expect(await screen.findByText('Resultado de la Importación')).toBeInTheDocument();
    expect(screen.queryByTestId('import-progress')).not.toBeInTheDocument();
  }, WALK);

  it.each([
    ['answered in the session that started it', 'answer', false, 'Resultado de la Importación', 1],
    ['answered after another person signed in', 'answer', true, 'Resultado de la Importación', 1],
    ['refused in the session that started it', 'refuse', false, 'No se pudo importar el archivo.', 0],
    ['refused after another person signed in', 'refuse', true, 'No se pudo importar el archivo.', 0],
  ] as const)(
    'an import %s is shown to that session only; what it wrote counts as changed in its own community',
    async (_name, outcome, nextPerson, text, changes) => {
      const user = userEvent.setup();
      let settle: { resolve: (value: unknown) => void; reject: (reason: unknown) => void } | null = null;
      const bridge = setup({
        'PaymentController.ValidatePaymentsImport': () => dryRun(),
        'PaymentController.ImportPayments': () => new Promise((resolve, reject) => (settle = { resolve, reject })),
      });
      const changed = (community: string) => useLedgerChanges.getState().byCommunity[community] ?? 0;
      const before = { a: changed('tenant-a'), b: changed('tenant-b') };
      await chooseWorkbook(user);
      await user.type(screen.getByLabelText(/Cuota mensual/), '120');
      await user.click(screen.getByRole('button', { name: 'Validar' }));
      await user.click(await screen.findByRole('button', { name: 'Importar' }));
      await waitFor(() => expect(bridge.calls.some((c) => c.method === 'ImportPayments')).toBe(true));
      if (nextPerson) {
        act(() => {
          signOutStore();
          signIn('admin', { email: 'beto@example.com', activeTenantId: 'tenant-b' });
          useAuthStore.setState({ token: 'second-token' });
        });
      }
      await act(async () => {
        if (outcome === 'answer') settle!.resolve(imported);
        else settle!.reject(refusal('internal', 'import: write failed'));
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      if (nextPerson) expect(screen.queryByText(text)).not.toBeInTheDocument();
      else expect(await screen.findByText(text)).toBeInTheDocument();
      expect(changed('tenant-a')).toBe(before.a + changes);
      expect(changed('tenant-b')).toBe(before.b);
    },
    WALK,
  );

  it('imports at once without warnings; changing the year asks for a new validation', async () => {
    const user = userEvent.setup();
    const bridge = setup({
      'PaymentController.ValidatePaymentsImport': () => dryRun(),
      'PaymentController.ImportPayments': () => ({ total: 1, succeeded: 1, failed: 0, items: [{ index: 4 }], residenceCount: 1, verification: { ...imported.verification, issues: undefined } }),
    });
    await chooseWorkbook(user);
    await user.type(screen.getByLabelText(/Cuota mensual/), '120');
    await user.click(screen.getByRole('button', { name: 'Validar' }));
    expect(await screen.findByText('El archivo es válido. Puede continuar con la importación.')).toBeInTheDocument();
    expect(screen.getByText('No se encontraron errores ni advertencias en el archivo.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: String(new Date().getFullYear() - 1) }));
    expect(screen.getByRole('button', { name: 'Importar' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Validar' }));
    await user.click(await screen.findByRole('button', { name: 'Importar' }));
    expect(await screen.findByText('¡Éxito total! Todos los registros y sus pagos se importaron correctamente.')).toBeInTheDocument();
    expect(screen.getByText('Residencias importadas')).toBeInTheDocument();
    expect(
      screen.getByText('Verificación posterior a la importación: sin hallazgos. Los datos guardados coinciden con el archivo importado.'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Descargar Reporte (.csv)' })).not.toBeInTheDocument();
    const sent = bridge.calls.filter((c) => c.method === 'ValidatePaymentsImport')[1].args[0] as { targetYear: number };
    expect(sent.targetYear).toBe(new Date().getFullYear() - 1);
  }, WALK);

  it('shows the rows whose writes are not known to be stored apart, as "sin confirmar"', async () => {
    const user = userEvent.setup();
    setup({
      'PaymentController.ValidatePaymentsImport': () => dryRun(),
      'PaymentController.ImportPayments': () => ({
        total: 3,
        succeeded: 1,
        failed: 1,
        unconfirmed: 1,
        items: [
          { index: 4, houseId: 'A1', residentName: 'Ana' },
          {
            index: 6,
            houseId: 'A2',
            residentName: 'Beto',
            error: 'batch write failed',
            errorNote: { code: 'WRITE_FAILED' },
            notes: [{ code: 'PAYMENT_NOT_STORED', month: '2025-05' }],
          },
          {
            index: 8,
            houseId: 'A3',
            residentName: 'Ceci',
            status: 'unconfirmed',
            notes: [{ code: 'PAYMENT_UNCONFIRMED', month: '2025-05' }],
          },
        ],
        paymentCount: 1,
        unconfirmedPaymentCount: 1,
      }),
    });
    await chooseWorkbook(user);
    await user.type(screen.getByLabelText(/Cuota mensual/), '120');
    await user.click(screen.getByRole('button', { name: 'Validar' }));
    await user.click(await screen.findByRole('button', { name: 'Importar' }));
    expect(await screen.findByText(/1 filas sin confirmar\./)).toBeInTheDocument();
    expect(screen.getByText('Pagos sin confirmar')).toBeInTheDocument();
    const unsure = screen.getByText('Filas sin confirmar (no se pudo saber si quedaron guardadas)').parentElement!;
    expect(within(unsure).getByText('Ceci')).toBeInTheDocument();
    expect(within(unsure).getByText('Pago de mayo de 2025 sin confirmar: no se sabe si se guardó.')).toBeInTheDocument();
    expect(within(unsure).queryByText('Beto')).not.toBeInTheDocument();
    const failed = screen.getByText('Filas que fallaron la importación (No registradas)').parentElement!;
    expect(
      within(failed).getByText('Error al guardar los datos; la fila no se importó. Intente nuevamente. | Pago de mayo de 2025 no guardado.'),
    ).toBeInTheDocument();
    expect(within(failed).queryByText('Ceci')).not.toBeInTheDocument();
    expect(screen.queryByText('Advertencias y novedades (Registros importados con omisiones)')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Descargar Reporte (.csv)' })).toBeInTheDocument();
  }, WALK);

  it('refuses other files and bad fees in the page, and shows back-end failures in Spanish', async () => {
    const user = userEvent.setup({ applyAccept: false });
    setup({
      'PaymentController.ValidatePaymentsImport': () => {
        throw refusal('validation', 'file size exceeds 10MB limit', 'fileSize');
      },
    });
    await chooseWorkbook(user, 'pagos.csv');
    expect(await screen.findByText('Solo se permiten archivos con la extensión .xlsx')).toBeInTheDocument();
    await chooseWorkbook(user, 'grande.xlsx', 10 * 1024 * 1024 + 1);
    expect(await screen.findByText('El tamaño del archivo supera el límite de 10MB')).toBeInTheDocument();
    await chooseWorkbook(user);
    await user.type(screen.getByLabelText(/Cuota mensual/), '0');
    await user.click(await screen.findByRole('button', { name: 'Validar' }));
    expect(await screen.findByText('Debe ingresar una cuota mensual válida.')).toBeInTheDocument();
    await user.clear(screen.getByLabelText(/Cuota mensual/));
    await user.type(screen.getByLabelText(/Cuota mensual/), '120');
    await user.click(screen.getByRole('button', { name: 'Validar' }));
    expect(await screen.findByText('El archivo supera el tamaño máximo permitido de 10MB.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Quitar archivo' }));
    expect(screen.queryByText('pagos.xlsx')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Validar' })).toBeDisabled();
  }, WALK);

  it('downloads the template and the CSV report as files', async () => {
    const user = userEvent.setup();
    const clicks: { name: string; type: string }[] = [];
    const created = vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      clicks.push({ name: '', type: (blob as Blob).type });
      return 'blob:x';
    });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks[clicks.length - 1].name = this.download;
    });
    setup({
      'PaymentController.DownloadImportTemplate': () => ({ fileName: 'plantilla_importacion.xlsx', fileBase64: btoa('PK') }),
      'PaymentController.ValidatePaymentsImport': () => dryRun(),
      'PaymentController.ImportPayments': () => imported,
    });
    await user.click(screen.getByRole('button', { name: 'plantilla de importación' }));
    await waitFor(() => expect(clicks).toHaveLength(1));
    expect(clicks[0]).toEqual({ name: 'plantilla_importacion.xlsx', type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });

    await chooseWorkbook(user);
    await user.type(screen.getByLabelText(/Cuota mensual/), '120');
    await user.click(screen.getByRole('button', { name: 'Validar' }));
    await user.click(await screen.findByRole('button', { name: 'Importar' }));
    await user.click(await screen.findByRole('button', { name: 'Descargar Reporte (.csv)' }));
    expect(clicks).toHaveLength(2);
    expect(clicks[1].name).toMatch(/^reporte_importacion_\d{4}-\d{2}-\d{2}\.csv$/);
    expect(clicks[1].type).toBe('text/csv;charset=utf-8;');
    created.mockRestore();
    click.mockRestore();
  }, WALK);
});
