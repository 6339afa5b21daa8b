import { afterEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installFakeBridge, refusal } from '../../../test/fakeBridge';
import { signIn, signOutStore } from '../../../test/auth';
import { renderPage } from '../../../test/renderPage';
import { daysInMonth, rangeText } from '../../../lib/months';
import { LedgerPage } from './LedgerPage';
import { periodBackwards, reconcileFailure, reconciliationRequest } from '../model/reconciliation';
import { emptyForm } from '../model/transactions';

function tx(i: number, overrides: Record<string, unknown> = {}) {
  return {
    transactionId: `t${i}`,
    type: i % 2 ? 'INCOME' : 'EXPENSE',
    amountCents: i * 100,
    description: `Movimiento ${i}`,
    dateLogged: `2025-01-${String(i).padStart(2, '0')}`,
    ...overrides,
  };
}

describe('ledger helpers', () => {
  it('names month ranges and asks for whole months', () => {
    expect(rangeText({ month: 0, year: 2025 }, { month: 2, year: 2025 })).toBe('Enero de 2025 a marzo de 2025');
    expect(rangeText({ month: 1, year: 2024 }, { month: 1, year: 2024 })).toBe('Febrero de 2024');
    expect(reconciliationRequest({ month: 1, year: 2024 }, { month: 1, year: 2024 }, 1235, false)).toEqual({
      startDate: '2024-02-01',
      endDate: '2024-02-29',
      bankBalanceCents: 1235,
      includeCharges: false,
    });
    expect(reconciliationRequest({ month: 1, year: 2025 }, { month: 1, year: 2025 }, -500, true).endDate).toBe('2025-02-28');
    expect(daysInMonth(2025, 11)).toBe(31);
  });

  it('knows a backwards range and where a refused reconciliation is said', () => {
    expect(periodBackwards({ month: 2, year: 2025 }, { month: 0, year: 2025 })).toBe(true);
    expect(periodBackwards({ month: 0, year: 2026 }, { month: 11, year: 2025 })).toBe(true);
    expect(periodBackwards({ month: 11, year: 2025 }, { month: 0, year: 2026 })).toBe(false);
    expect(periodBackwards({ month: 4, year: 2025 }, { month: 4, year: 2025 })).toBe(false);
    const period = { period: 'El mes final no puede ser anterior al mes inicial.' };
    const general = { general: 'No se pudo calcular el cuadre.' };
    const cases: Array<[unknown, typeof period | typeof general]> = [
      [refusal('validation', 'end date must not be before start date', 'endDate'), period],
      [refusal('validation', 'invalid startDate format (expected YYYY-MM-DD)', 'startDate'), period],
      [refusal('validation', 'cannot decode field "bankBalanceCents"', 'bankBalanceCents'), general],
      [refusal('unavailable', 'bridge: HTTP 502'), general],
      [refusal('internal', 'calculate reconciliation: period summary: payments: dynamodb: timeout'), general],
      ['plain text', general],
    ];
    for (const [reason, want] of cases) expect(reconcileFailure(reason)).toEqual(want);
  });

  it("dates a new form on the program's day of the moment it opens", () => {
    // 23:30 in Panama on 31 December is still that day, though it is 1 January in UTC.
    expect(emptyForm(new Date('2026-01-01T04:30:00Z')).dateLogged).toBe('2025-12-31');
    expect(emptyForm(new Date('2026-01-01T05:05:00Z')).dateLogged).toBe('2026-01-01');
  });
});

describe('ledger page', { timeout: 60_000 }, () => {
  afterEach(() => {
    signOutStore();
    vi.useRealTimers();
  });

  it('pages 25 transactions by ten and shows a dash for a missing category', async () => {
    signIn('treasurer');
    installFakeBridge({
      'FinanceController.ListTransactions': () => ({
        transactions: Array.from({ length: 25 }, (_, i) => tx(i + 1, i === 0 ? { category: 'Luz' } : {})),
      }),
    });
    renderPage('/ledger', <LedgerPage />);
    expect(await screen.findByText('25 transacciones')).toBeInTheDocument();
    const rows = () => within(screen.getByRole('table')).getAllByRole('row').slice(1);
    expect(rows()).toHaveLength(10);
    expect(within(rows()[0]).getByText('Luz')).toBeInTheDocument();
    expect(within(rows()[1]).getAllByText('—')).toHaveLength(2);
    await userEvent.click(screen.getByRole('button', { name: 'Siguiente' }));
    await userEvent.click(screen.getByRole('button', { name: 'Siguiente' }));
    expect(screen.getByTestId('ledger-range')).toHaveTextContent('Mostrando 21 a 25 de 25 transacciones');
    expect(screen.getByText('Página 3 de 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Siguiente' })).toBeDisabled();
  });

  it('sends only the filters that are set and a failed delete replaces the table', async () => {
    signIn('admin');
    const bridge = installFakeBridge({
      'FinanceController.ListTransactions': () => ({ transactions: [tx(1)] }),
      'FinanceController.DeleteTransaction': () => {
        throw 'dynamodb: boom';
      },
    });
    renderPage('/ledger', <LedgerPage />);
    await screen.findByText('1 transacciones');
    await userEvent.selectOptions(screen.getByLabelText('Tipo'), 'EXPENSE');
    await screen.findByText('Tipo: Gastos');
    const lists = bridge.calls.filter((c) => c.method === 'ListTransactions').map((c) => c.args[0]);
    expect(lists[0]).toEqual({ token: 'id-token' });
    expect(lists.at(-1)).toEqual({ token: 'id-token', type: 'EXPENSE' });

    await userEvent.click(await screen.findByRole('button', { name: 'Eliminar' }));
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog).toHaveTextContent('¿Estás seguro de eliminar la transacción Movimiento 1 por');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Sí, eliminar' }));
    expect(await screen.findByText('No se pudo eliminar la transacción.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument());
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
  });

  // A new transaction typed key by key and saved, the back end refusing it with `refusal`.
  async function saveRefused(refusal: string, clearDate: boolean) {
    signIn('admin');
    const bridge = installFakeBridge({
      'FinanceController.ListTransactions': () => ({}),
      'FinanceController.RecordTransaction': () => {
        throw refusal;
      },
    });
    renderPage('/ledger', <LedgerPage />);
    expect(await screen.findByText('No hay transacciones registradas.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Nueva Transacción' }));
    const dialog = await screen.findByRole('dialog', { name: 'Nueva Transacción' });
    await userEvent.type(within(dialog).getByLabelText('Monto'), '12.5');
    await userEvent.type(within(dialog).getByLabelText('Descripción'), 'Donación');
    if (clearDate) await userEvent.clear(within(dialog).getByLabelText('Fecha'));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    return { bridge, dialog };
  }

  it('a form sent before with other data is refused in the back end\'s Spanish words', async () => {
    const refusal = 'Este formulario ya se envió con otros datos; revise la lista antes de enviarlo de nuevo.';
    const { dialog } = await saveRefused(refusal, false);
    expect(await within(dialog).findByText(refusal)).toBeInTheDocument();
  });

  it('a refused record keeps the dialog open with its fixed text', async () => {
    const { bridge, dialog } = await saveRefused(
      'invalid dateLogged format (expected YYYY-MM-DD): parsing date : expected YYYY-MM-DD',
      true,
    );
    expect(await within(dialog).findByText('No se pudo registrar la transacción.')).toBeInTheDocument();
    const sent = bridge.calls.find((c) => c.method === 'RecordTransaction')?.args[0];
    expect(sent).toEqual({
      token: 'id-token',
      type: 'INCOME',
      amountCents: 1250,
      description: 'Donación',
      category: '',
      dateLogged: '',
      submissionKey: expect.stringMatching(/^[0-9a-f]{32}$/),
    });
  });

  it('an outcome that cannot be told is said, the list is read again, and pressing again is the same submission', async () => {
    signIn('admin');
    const unconfirmed =
      'No se pudo confirmar si se guardó la transacción. Revise la lista de transacciones antes de intentarlo de nuevo.';
    let presses = 0;
    const bridge = installFakeBridge({
      'FinanceController.ListTransactions': () => ({}),
      'FinanceController.RecordTransaction': () => {
        presses += 1;
        if (presses === 1) throw refusal('outcome_unknown', unconfirmed);
        return tx(1);
      },
    });
    renderPage('/ledger', <LedgerPage />);
    expect(await screen.findByText('No hay transacciones registradas.')).toBeInTheDocument();
    const lists = () => bridge.calls.filter((c) => c.method === 'ListTransactions').length;
    const keys = () =>
      bridge.calls.filter((c) => c.method === 'RecordTransaction').map((c) => (c.args[0] as { submissionKey: string }).submissionKey);
    const listsBefore = lists();

    await userEvent.click(screen.getByRole('button', { name: 'Nueva Transacción' }));
    let dialog = await screen.findByRole('dialog', { name: 'Nueva Transacción' });
    await userEvent.type(within(dialog).getByLabelText('Monto'), '12.5');
    await userEvent.type(within(dialog).getByLabelText('Descripción'), 'Donación');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(await within(dialog).findByText(unconfirmed)).toBeInTheDocument();
    await waitFor(() => expect(lists()).toBeGreaterThan(listsBefore));

    // The same opened dialog pressed again: the same key.
    await userEvent.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(keys()).toHaveLength(2);
    expect(keys()[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys()[1]).toBe(keys()[0]);

    // Opened again: a new submission, with a key of its own.
    await userEvent.click(screen.getByRole('button', { name: 'Nueva Transacción' }));
    dialog = await screen.findByRole('dialog', { name: 'Nueva Transacción' });
    await userEvent.type(within(dialog).getByLabelText('Monto'), '3');
    await userEvent.type(within(dialog).getByLabelText('Descripción'), 'Venta');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    await waitFor(() => expect(keys()).toHaveLength(3));
    expect(keys()[2]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys()[2]).not.toBe(keys()[0]);
  });

  // Typed key by key into the amount as it starts (empty, or the row's 20.00 when editing).
  it.each<[string, string, number | string]>([
    ['Nueva Transacción', '1,250.50', 125050],
    ['Nueva Transacción', '10.05', 1005],
    ['Nueva Transacción', '1e9', 'Ingresa un monto válido, por ejemplo 1,250.50.'],
    ['Nueva Transacción', '-5', 'El monto no puede ser negativo.'],
    ['Nueva Transacción', '0', 'El monto debe ser mayor a cero.'],
    ['Nueva Transacción', '', 'Este campo es obligatorio.'],
    ['Editar Transacción', `${'{Backspace}'.repeat(5)}7.5`, 750],
    ['Editar Transacción', '{Control>}a{/Control}12.345', 'Usa como máximo dos decimales.'],
  ])('%s with the amount typed as %s', async (title, keys, outcome) => {
    signIn('admin');
    const method = title === 'Nueva Transacción' ? 'RecordTransaction' : 'UpdateTransaction';
    const bridge = installFakeBridge({
      'FinanceController.ListTransactions': () => ({ transactions: [tx(20)] }),
      [`FinanceController.${method}`]: () => ({}),
    });
    renderPage('/ledger', <LedgerPage />);
    await screen.findByText('1 transacciones');
    await userEvent.click(screen.getByRole('button', { name: title === 'Nueva Transacción' ? 'Nueva Transacción' : 'Editar' }));
    const dialog = await screen.findByRole('dialog', { name: title });
    const amount = within(dialog).getByLabelText('Monto');
    if (title === 'Editar Transacción') expect(amount).toHaveValue('20.00');
    await userEvent.click(amount);
    if (keys) await userEvent.keyboard(keys);
    if (title === 'Nueva Transacción') await userEvent.type(within(dialog).getByLabelText('Descripción'), 'Donación');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    if (typeof outcome === 'number') {
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
      expect(bridge.calls.find((c) => c.method === method)?.args[0]).toMatchObject({ amountCents: outcome });
    } else {
      expect(within(dialog).getByText(outcome)).toBeInTheDocument();
      expect(bridge.calls.some((c) => c.method === method)).toBe(false);
    }
  });

  it('an outage of the list offers "Reintentar", which loads the transactions again', async () => {
    signIn('treasurer');
    let down = true;
    const bridge = installFakeBridge({
      'FinanceController.ListTransactions': () => {
        if (down) throw refusal('unavailable', 'bridge: HTTP 502');
        return { transactions: [tx(1)] };
      },
    });
    renderPage('/ledger', <LedgerPage />);
    expect(await screen.findByText('No se pudieron cargar las transacciones.')).toBeInTheDocument();
    expect(screen.queryByText(/\d+ transacciones/)).toBeNull();
    down = false;
    await userEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(await screen.findByText('1 transacciones')).toBeInTheDocument();
    expect(within(screen.getByRole('table')).getByText('Movimiento 1')).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.method === 'ListTransactions')).toHaveLength(2);
  });

  /** Opens the reconciliation tab and picks both months (short names of this year's panel). */
  async function pickRange(from: string, to: string) {
    await userEvent.click(screen.getByRole('tab', { name: 'Conciliación Bancaria' }));
    for (const [label, month] of [['Mes y año — desde', from], ['Mes y año — hasta', to]]) {
      await userEvent.click(screen.getByLabelText(label));
      await userEvent.click(await screen.findByRole('button', { name: month }));
    }
  }

  it('a backwards range is named under "hasta" before anything is sent; choosing again clears it', async () => {
    signIn('admin');
    const bridge = installFakeBridge({
      'FinanceController.ListTransactions': () => ({}),
      'FinanceController.CalculateReconciliation': () => ({ bankBalanceCents: 0 }),
    });
    renderPage('/ledger', <LedgerPage />);
    await screen.findByText('No hay transacciones registradas.');
    await pickRange('Mar', 'Ene');
    await userEvent.click(screen.getByRole('button', { name: 'Conciliar Saldos' }));
    const message = await screen.findByText('El mes final no puede ser anterior al mes inicial.');
    expect(message.id).toBe('reconcile-end-error');
    expect(screen.queryByText('No se pudo calcular el cuadre.')).toBeNull();
    expect(bridge.calls.some((c) => c.method === 'CalculateReconciliation')).toBe(false);

    await userEvent.click(screen.getByLabelText('Mes y año — hasta'));
    await userEvent.click(await screen.findByRole('button', { name: 'Abr' }));
    expect(screen.queryByText('El mes final no puede ser anterior al mes inicial.')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Conciliar Saldos' }));
    await screen.findByText('Resultado del Cuadre');
  });

  it.each<[string, unknown, string]>([
    ['the back end refuses the range', refusal('validation', 'end date must not be before start date', 'endDate'), 'El mes final no puede ser anterior al mes inicial.'],
    ['the services are down', refusal('unavailable', 'bridge: HTTP 502'), 'No se pudo calcular el cuadre.'],
  ])('when %s the tab says so in Spanish', async (_name, refused, shown) => {
    signIn('admin');
    installFakeBridge({
      'FinanceController.ListTransactions': () => ({}),
      'FinanceController.CalculateReconciliation': () => {
        throw refused;
      },
    });
    renderPage('/ledger', <LedgerPage />);
    await screen.findByText('No hay transacciones registradas.');
    await pickRange('Ene', 'Mar');
    await userEvent.click(screen.getByRole('button', { name: 'Conciliar Saldos' }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(screen.queryByText(/endDate|bridge|HTTP/)).toBeNull();
  });

  it.each<[string, number | string]>([
    ['', 0],
    ['-1,250.50', -125050],
    ['150', 15000],
    ['abc', 'Ingresa un monto válido, por ejemplo 1,250.50.'],
    ['-1e3', 'Ingresa un monto válido, por ejemplo 1,250.50.'],
  ])('reconciles with the bank balance typed as "%s"', async (typed, outcome) => {
    signIn('admin');
    const bridge = installFakeBridge({
      'FinanceController.ListTransactions': () => ({}),
      'FinanceController.CalculateReconciliation': (req) => ({ bankBalanceCents: (req as { bankBalanceCents: number }).bankBalanceCents }),
    });
    renderPage('/ledger', <LedgerPage />);
    await screen.findByText('No hay transacciones registradas.');
    await userEvent.click(screen.getByRole('tab', { name: 'Conciliación Bancaria' }));
    for (const [label, month] of [['Mes y año — desde', 'Ene'], ['Mes y año — hasta', 'Mar']]) {
      await userEvent.click(screen.getByLabelText(label));
      await userEvent.click(await screen.findByRole('button', { name: month }));
    }
    if (typed) await userEvent.type(screen.getByLabelText('Saldo final bancario'), typed);
    await userEvent.click(screen.getByRole('button', { name: 'Conciliar Saldos' }));
    if (typeof outcome === 'number') {
      await screen.findByText('Resultado del Cuadre');
      expect(bridge.calls.find((c) => c.method === 'CalculateReconciliation')?.args[0]).toMatchObject({ bankBalanceCents: outcome });
    } else {
      expect(screen.getByText(outcome)).toBeInTheDocument();
      expect(bridge.calls.some((c) => c.method === 'CalculateReconciliation')).toBe(false);
    }
  });
});
