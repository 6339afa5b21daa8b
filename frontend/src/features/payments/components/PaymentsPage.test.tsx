import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { toast } from 'sonner';
import { installFakeBridge, refusal, type FakeHandler } from '../../../test/fakeBridge';
import { signIn, signOutStore } from '../../../test/auth';
import { renderPage } from '../../../test/renderPage';
import { useAuthStore } from '../../../stores/auth';
import { handlePaymentCompleted, handlePaymentProgress, useBulkPaymentStore } from '../stores/bulkPayment';
import { handleSettleCompleted, handleSettleProgress, useSettlementStore } from '../stores/settlement';
import { TooltipProvider } from '../../../components/ui/tooltip';
import { recordJob } from '../../../lib/jobGuard';
import { setProgramZone } from '../../../lib/today';
import { noteLedgerChanged } from '../../../stores/ledgerChanges';
import { PaymentsPage } from './PaymentsPage';

// The page and its dialog in June 2025 (local time).
const TODAY = new Date(2025, 5, 15, 10, 0);

interface Row {
  houseId: string;
  ownerName: string;
  monthlyFee: number;
  paid: string[];
}

const ROWS: Row[] = [
  { houseId: '12', ownerName: 'Ramón Núñez', monthlyFee: 5000, paid: ['2025-01', '2025-03'] },
  { houseId: 'A1', ownerName: 'Ana Pérez', monthlyFee: 4000, paid: ['2025-01', '2025-02', '2025-03', '2025-04', '2025-05', '2025-06'] },
  { houseId: '2', ownerName: 'José Ábrego', monthlyFee: 3000, paid: [] },
];

function backEnd(rows: Row[], extra: Record<string, FakeHandler> = {}) {
  return installFakeBridge({
    'ResidenceController.ListResidences': () => ({
      residences: rows.map((r) => ({
        houseId: r.houseId,
        ownerName: r.ownerName,
        contactEmail: '',
        phone: '',
        monthlyFee: r.monthlyFee,
        status: 'active',
      })),
    }),
    'PaymentController.GetAnnualOverview': (req) => {
      const { year } = req as { year: number };
      return {
        year,
        residences: rows.map((r) => ({
          houseId: r.houseId,
          ownerName: r.ownerName,
          monthlyFeeCents: r.monthlyFee,
          paidMonths: r.paid.filter((m) => m.startsWith(`${year}-`)),
          totalPaid: r.paid.length,
          totalMonths: 6,
          isDelinquent: r.paid.length < 6,
        })),
        monthlyDelinquency: Array.from({ length: 12 }, (_, i) => ({
          month: `${year}-${String(i + 1).padStart(2, '0')}`,
          delinquentCount: i === 5 ? 2 : 0,
          paidCount: 0,
          totalResidences: rows.length,
          collectionRate: 0,
        })),
        totalResidences: rows.length,
        fullyPaidCount: 1,
        collectionRate: 55.555,
      };
    },
    'PaymentController.GetPaymentHistory': (req) => {
      const { houseId } = req as { houseId: string };
      const row = rows.find((r) => r.houseId === houseId);
      return {
        houseId,
        payments: (row?.paid ?? []).concat(['2024-12']).map((m, i) => ({
          paymentId: `P-${houseId}-${m}`,
          houseId,
          amountCents: 5000,
          monthPaid: m,
          status: i === 1 ? 'settled' : 'confirmed',
          dateLogged: `${m}-05`,
          batchId: i === 0 ? 'PAGO-UNICO' : undefined,
          description: i === 1 ? 'Acuerdo de pago' : undefined,
        })),
      };
    },
    'ChargeController.ListCharges': (req) => ({
      houseId: (req as { houseId: string }).houseId,
      charges: [
        { chargeId: 'C-1', houseId: '12', amountCents: 2500, concept: 'Multa por ruido', dateLogged: '2025-04-02', status: 'confirmed' },
        { chargeId: 'C-0', houseId: '12', amountCents: 100, concept: 'Viejo', dateLogged: '2024-04-02', status: 'confirmed' },
      ],
    }),
    ...extra,
  });
}

function renderPayments() {
  return renderPage(
    '/payments',
    <TooltipProvider>
      <PaymentsPage />
    </TooltipProvider>,
  );
}

async function gridReady() {
  await screen.findByText('3 residencias activas');
}

function cell(house: string, month: string) {
  const row = document.querySelector(`tr[data-house="${house}"]`) as HTMLElement;
  return row.querySelector(`button[data-month="${month}"]`) as HTMLElement;
}

async function openDialog(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole('button', { name: 'Registrar' }));
  return screen.findByRole('dialog', { name: 'Registrar Pago' });
}

async function choose(user: ReturnType<typeof userEvent.setup>, dialog: HTMLElement, ...houses: string[]) {
  for (const house of houses) await user.click(within(dialog).getByRole('checkbox', { name: new RegExp(`^${house} `) }));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(TODAY);
  signIn('treasurer');
});

afterEach(() => {
  vi.useRealTimers();
  setProgramZone(process.env.TZ);
  signOutStore();
  useBulkPaymentStore.getState().reset();
  useSettlementStore.getState().reset();
});

describe('the General view', () => {
  it('shows the figures and the month cells, paid, delinquent and coming', async () => {
    backEnd(ROWS);
    renderPayments();
    await gridReady();
    expect(screen.getByTestId('figure-Cobranza Anual')).toHaveTextContent('55.6%');
    expect(screen.getByTestId('figure-Residencias al Día')).toHaveTextContent('1 / 3');
    expect(screen.getByTestId('figure-Morosos Jun')).toHaveTextContent('2');
    expect(cell('12', '2025-03')).toHaveAccessibleName('Casa 12, marzo 2025, Pagado');
    expect(cell('12', '2025-06')).toHaveAccessibleName('Casa 12, junio 2025, Moroso');
    expect(cell('12', '2025-07')).toHaveAccessibleName('Casa 12, julio 2025, Próximo mes');
    // Natural order of house ids.
    const houses = [...document.querySelectorAll('tbody tr[data-house]')].map((r) => r.getAttribute('data-house'));
    expect(houses).toEqual(['2', '12', 'A1']);
  });

  it('searches without regard to accents or case', async () => {
    backEnd(ROWS);
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const search = screen.getByRole('searchbox', { name: 'Buscar casa o propietario' });
    await user.type(search, 'ramon');
    expect(screen.getByTestId('grid-summary')).toHaveTextContent('Mostrando 1 de 3 residencias');
    await user.clear(search);
    await user.type(search, 'a1');
    expect(document.querySelector('tr[data-house="A1"]')).not.toBeNull();
    expect(document.querySelectorAll('tbody tr[data-house]')).toHaveLength(1);
    await user.clear(search);
    await user.type(search, 'zzz');
    expect(screen.getByText('No se encontraron residencias que coincidan con la búsqueda.')).toBeInTheDocument();
  });

  it('pages ten houses at a time', async () => {
    const many = Array.from({ length: 23 }, (_, i) => ({ houseId: `C${i + 1}`, ownerName: `Dueño ${i + 1}`, monthlyFee: 100, paid: [] }));
    backEnd(many);
    const user = userEvent.setup();
    renderPayments();
    await screen.findByText('23 residencias activas');
    expect(screen.getByTestId('grid-pager')).toHaveTextContent('Mostrando 1 a 10 de 23 residencias');
    expect(screen.getByRole('button', { name: 'Anterior' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Siguiente' }));
    await user.click(screen.getByRole('button', { name: 'Siguiente' }));
    expect(screen.getByTestId('grid-pager')).toHaveTextContent('Mostrando 21 a 23 de 23 residencias');
    expect(screen.getByText('Página 3 de 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Siguiente' })).toBeDisabled();
  });

  it('a community without residences: no grid and the Registrar button disabled', async () => {
    backEnd([]);
    renderPayments();
    expect(await screen.findByText('No hay residencias activas.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Registrar' })).toBeDisabled();
  });

  it('a refused overview shows its Spanish text', async () => {
    backEnd(ROWS, { 'PaymentController.GetAnnualOverview': () => { throw 'dynamodb: timeout'; } });
    renderPayments();
    expect(await screen.findByText('No se pudo cargar la vista anual.')).toBeInTheDocument();
  });

  it('an outage shows the error with Reintentar and no count, and a retry that gets through shows the grid', async () => {
    let down = true;
    const bridge = backEnd(ROWS, {
      'ResidenceController.ListResidences': () => {
        if (down) throw refusal('unavailable', 'operation error DynamoDB: Query, exceeded maximum number of attempts');
        return { residences: [] };
      },
      'PaymentController.GetAnnualOverview': () => {
        throw refusal('unavailable', 'operation error DynamoDB: Query, exceeded maximum number of attempts');
      },
    });
    const user = userEvent.setup();
    renderPayments();
    expect(await screen.findByText('No se pudieron cargar las residencias.')).toBeInTheDocument();
    expect(screen.queryByText(/residencias activas/)).toBeNull();
    expect(screen.queryByText('No hay residencias activas.')).toBeNull();
    expect(screen.queryByText(/operation error/)).toBeNull();
    const before = bridge.calls.filter((c) => c.method === 'ListResidences').length;
    down = false;
    await user.click(screen.getByRole('button', { name: 'Reintentar' }));
    await waitFor(() => expect(bridge.calls.filter((c) => c.method === 'ListResidences').length).toBeGreaterThan(before));
    // The overview is still out of reach: its own error, still without a count.
    expect(await screen.findByText('No se pudo cargar la vista anual.')).toBeInTheDocument();
    expect(screen.queryByText(/residencias activas/)).toBeNull();
  });
});

describe('the Detallado view', () => {
  it('a cell of house 12 in March lands on that house with the month filter', async () => {
    backEnd(ROWS);
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    await user.click(cell('12', '2025-03'));
    expect(await screen.findByTestId('history-title')).toHaveTextContent('Pagos de 12 — 2025-03');
    const table = await screen.findByRole('table', { name: 'Pagos' });
    const months = within(table).getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell')[2].textContent);
    expect(months).toEqual(['2025-03']);
    expect(within(table).getByText('Saldado')).toBeInTheDocument();
    expect(within(table).getByText('Acuerdo de pago')).toBeInTheDocument();
    // Only this year's charges.
    const charges = screen.getByRole('table', { name: 'Cargos' });
    expect(within(charges).getByText('Multa por ruido')).toBeInTheDocument();
    expect(within(charges).queryByText('Viejo')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Limpiar filtros' }));
    expect(screen.getByTestId('history-title')).toHaveTextContent('Selecciona una residencia de la lista para ver sus pagos');
  });

  it('an outage of the residences shows the error with Reintentar, no count and no "none found"', async () => {
    let down = true;
    backEnd(ROWS, {
      'ResidenceController.ListResidences': () => {
        if (down) throw refusal('unavailable', 'operation error DynamoDB: Query');
        return { residences: [] };
      },
    });
    const user = userEvent.setup();
    renderPayments();
    await user.click(await screen.findByRole('button', { name: 'Detallado' }));
    expect(await screen.findByText('No se pudieron cargar las residencias.')).toBeInTheDocument();
    expect(screen.queryByText(/^Total: /)).toBeNull();
    expect(screen.queryByText('No se encontraron casas.')).toBeNull();
    down = false;
    await user.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(await screen.findByText('Total: 0')).toBeInTheDocument();
    expect(screen.queryByText('No se pudieron cargar las residencias.')).toBeNull();
  });

  it('the toolbar button leaves no house selected and asks for one', async () => {
    const bridge = backEnd(ROWS);
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    await user.click(screen.getByRole('button', { name: 'Detallado' }));
    expect(await screen.findByText('Selecciona una residencia para comenzar.')).toBeInTheDocument();
    expect(screen.getByTestId('history-title')).toHaveTextContent('Selecciona una residencia de la lista para ver sus pagos');
    expect(screen.getByRole('button', { name: 'Registrar Cargo' })).toBeDisabled();
    // Choosing a house loads its history.
    await user.click(screen.getByRole('button', { name: /^A1/ }));
    expect(await screen.findByTestId('history-title')).toHaveTextContent('Pagos de A1');
    await waitFor(() => expect(bridge.calls.some((c) => c.method === 'GetPaymentHistory')).toBe(true));
    await user.type(screen.getByRole('searchbox', { name: 'Buscar casa o propietario' }), 'nadie');
    expect(screen.getByText('No se encontraron casas.')).toBeInTheDocument();
  });

  it('reverts a charge after confirmation, and shows the refusal of a second try', async () => {
    let refuse = false;
    const bridge = backEnd(ROWS, {
      'ChargeController.RevertCharge': (req) => {
        if (refuse) throw 'charge already reverted';
        return { chargeId: (req as { chargeId: string }).chargeId, status: 'reverted' };
      },
    });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    await user.click(document.querySelector('tr[data-house="12"] td') as HTMLElement);
    const charges = await screen.findByRole('table', { name: 'Cargos' });
    await user.click(within(charges).getByRole('button', { name: 'Revertir' }));
    const confirm = await screen.findByRole('alertdialog', { name: 'Revertir cargo' });
    expect(confirm).toHaveTextContent('¿Revertir este cargo? Esta acción no se puede deshacer.');
    const historyCalls = bridge.calls.filter((c) => c.method === 'GetPaymentHistory').length;
    await user.click(within(confirm).getByRole('button', { name: 'Revertir' }));
    expect(await screen.findByText('Cargo revertido.')).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.method === 'RevertCharge')?.args[0]).toMatchObject({ chargeId: 'C-1', token: 'id-token' });
    await waitFor(() => expect(bridge.calls.filter((c) => c.method === 'GetPaymentHistory').length).toBeGreaterThan(historyCalls));

    refuse = true;
    await user.click(within(await screen.findByRole('table', { name: 'Cargos' })).getByRole('button', { name: 'Revertir' }));
    await user.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Revertir' }));
    expect(await screen.findByText('No se pudo revertir el cargo.')).toBeInTheDocument();
  });
});

describe('the registration dialog', () => {
  it('one house, one month: RegisterPayment with the fee, the local day and the notice', async () => {
    const bridge = backEnd(ROWS, {
      'PaymentController.RegisterPayment': (req) => ({ ...(req as object), paymentId: 'P1', status: 'confirmed' }),
    });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, '12');
    expect(within(dialog).getByLabelText('Monto ($)')).toHaveValue('50.00');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Pago de 12 — 2025-06 registrado.')).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.method === 'RegisterPayment')?.args[0]).toEqual({
      houseId: '12',
      amountCents: 5000,
      monthPaid: '2025-06',
      dateLogged: '2025-06-15',
      token: 'id-token',
      submissionKey: expect.stringMatching(/^[0-9a-f]{32}$/),
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it("the month, the date and the current month's figure are the program's, not the machine's", async () => {
    // 30 June at 10:00 here (America/Panama) is already 1 July in the program's zone.
    vi.setSystemTime(new Date(2025, 5, 30, 10, 0));
    setProgramZone('Asia/Tokyo');
    const bridge = backEnd(ROWS, {
      'PaymentController.RegisterPayment': (req) => ({ ...(req as object), paymentId: 'P1', status: 'confirmed' }),
    });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    expect(screen.getByTestId('figure-Morosos Jul')).toBeInTheDocument();
    expect(cell('12', '2025-07')).toHaveAccessibleName('Casa 12, julio 2025, Moroso');
    const dialog = await openDialog(user);
    await choose(user, dialog, '12');
    expect(dialog.querySelector('#registration-date')).toHaveValue('2025-07-01');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Pago de 12 — 2025-07 registrado.')).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.method === 'RegisterPayment')?.args[0]).toMatchObject({
      monthPaid: '2025-07',
      dateLogged: '2025-07-01',
    });
  });

  it('an outcome that cannot be told is said, the grid is read again, and pressing again is the same submission', async () => {
    const unconfirmed = 'No se pudo confirmar si se guardó el pago. Revise la lista antes de intentarlo de nuevo.';
    let presses = 0;
    const bridge = backEnd(ROWS, {
      'PaymentController.RegisterPayment': (req) => {
        presses += 1;
        if (presses === 1) throw refusal('outcome_unknown', unconfirmed);
        return { ...(req as object), paymentId: 'P1', status: 'confirmed' };
      },
    });
    const keys = () =>
      bridge.calls.filter((c) => c.method === 'RegisterPayment').map((c) => (c.args[0] as { submissionKey: string }).submissionKey);
    const overviews = () => bridge.calls.filter((c) => c.method === 'GetAnnualOverview').length;
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    let dialog = await openDialog(user);
    await choose(user, dialog, '12');
    const before = overviews();
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(await within(dialog).findByText(unconfirmed)).toBeInTheDocument();
    await waitFor(() => expect(overviews()).toBeGreaterThan(before));

    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Pago de 12 — 2025-06 registrado.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(keys()).toHaveLength(2);
    expect(keys()[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys()[1]).toBe(keys()[0]);

    dialog = await openDialog(user);
    await choose(user, dialog, '12');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    await waitFor(() => expect(keys()).toHaveLength(3));
    expect(keys()[2]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys()[2]).not.toBe(keys()[0]);
  });

  // The fee of house 12 (50.00) fills the amount once; what the user then types, key by
  // key, stays as typed and is what is sent.
  it.each<[string, string, string, number | string]>([
    ['cleared with Backspace: no refill', '{Backspace}'.repeat(5), '', 'El monto es obligatorio'],
    ['cleared with Backspace, then 80', `${'{Backspace}'.repeat(5)}80`, '80', 8000],
    ['select-all, then 125.00', '{Control>}a{/Control}125.00', '125.00', 12500],
    ['select-all, then -5', '{Control>}a{/Control}-5', '-5', 'El monto debe ser mayor a cero'],
    ['select-all, then 1e9', '{Control>}a{/Control}1e9', '1e9', 'Ingresa un monto válido, por ejemplo 1,250.50.'],
    ['select-all, then 1,250.50', '{Control>}a{/Control}1,250.50', '1,250.50', 125050],
  ])('the fee fills the amount once; %s', async (_name, keys, held, outcome) => {
    const bridge = backEnd(ROWS, {
      'PaymentController.RegisterPayment': (req) => ({ ...(req as object), paymentId: 'P1', status: 'confirmed' }),
    });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, '12');
    const amount = within(dialog).getByLabelText('Monto ($)');
    expect(amount).toHaveValue('50.00');
    await user.click(amount);
    await user.keyboard(keys);
    expect(amount).toHaveValue(held);
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    if (typeof outcome === 'number') {
      await screen.findByText('Pago de 12 — 2025-06 registrado.');
      expect(bridge.calls.find((c) => c.method === 'RegisterPayment')?.args[0]).toMatchObject({ amountCents: outcome });
    } else {
      expect(within(dialog).getByText(outcome)).toBeInTheDocument();
      expect(amount).toHaveValue(held);
      expect(bridge.calls.some((c) => c.method === 'RegisterPayment')).toBe(false);
    }
  });

  // An amount nobody typed belongs to the first chosen house: choosing and unchoosing moves
  // it, and what is sent is the fee of the house being paid.
  it.each<[string, string[], string, string, number]>([
    ['12 chosen and unchosen, then 2', ['12', '12', '2'], '30.00', 'Guardar', 3000],
    ['12 and 2 chosen, then 12 unchosen', ['12', '2', '12'], '30.00', 'Guardar', 3000],
    ['2, then 12 as well', ['2', '12'], '30.00', 'Registrar 2 pagos', 3000],
    ['12 and 2, 12 unchosen and chosen again', ['12', '2', '12', '12'], '30.00', 'Registrar 2 pagos', 3000],
  ])('an untyped amount follows the first chosen house: %s', async (_name, clicks, shown, button, cents) => {
    const bridge = backEnd(ROWS, {
      'PaymentController.RegisterPayment': (req) => ({ ...(req as object), paymentId: 'P1', status: 'confirmed' }),
      'PaymentController.BulkRegisterPayments': () => ({ batchId: 'PAY-1', total: 2 }),
    });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, clicks[0]);
    expect(within(dialog).getByLabelText('Monto ($)')).toHaveValue(clicks[0] === '12' ? '50.00' : '30.00');
    await choose(user, dialog, ...clicks.slice(1));
    const amount = within(dialog).getByLabelText(/^Monto/);
    expect(amount).toHaveValue(shown);
    await user.click(within(dialog).getByRole('button', { name: button }));
    await waitFor(() => expect(bridge.calls.some((c) => /RegisterPayment|BulkRegisterPayments/.test(c.method))).toBe(true));
    const sent = bridge.calls.find((c) => /RegisterPayment|BulkRegisterPayments/.test(c.method))?.args[0] as {
      amountCents?: number;
      payments?: { amountCents: number }[];
    };
    expect(sent.amountCents ?? sent.payments?.[0].amountCents).toBe(cents);
  });

  it('with no house chosen an untyped amount is empty; once typed it stays through the choices', async () => {
    const bridge = backEnd(ROWS, {
      'PaymentController.RegisterPayment': (req) => ({ ...(req as object), paymentId: 'P1', status: 'confirmed' }),
    });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, '12');
    const amount = within(dialog).getByLabelText('Monto ($)');
    expect(amount).toHaveValue('50.00');
    await choose(user, dialog, '12');
    expect(amount).toHaveValue('');
    await choose(user, dialog, 'A1');
    expect(amount).toHaveValue('40.00');
    await user.click(amount);
    await user.keyboard('{Control>}a{/Control}45');
    await choose(user, dialog, 'A1', '2');
    expect(amount).toHaveValue('45');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    await screen.findByText('Pago de 2 — 2025-06 registrado.');
    expect(bridge.calls.find((c) => c.method === 'RegisterPayment')?.args[0]).toMatchObject({ houseId: '2', amountCents: 4500 });
  });

  it('a refusal of a registered month shows on the month field', async () => {
    backEnd(ROWS, {
      'PaymentController.RegisterPayment': () => {
        throw refusal('conflict', 'month already has a registered payment', 'monthPaid');
      },
    });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, 'A1');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(await within(dialog).findByText('Este mes ya tiene un pago registrado')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('several houses: the dialog waits for the start, closes, and the run reaches bulkPaymentStore', async () => {
    const bridge = backEnd(ROWS, { 'PaymentController.BulkRegisterPayments': () => ({ batchId: 'BATCH-ok-1' }) });
    const success = vi.spyOn(toast, 'success');
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, '12', '2');
    const amount = within(dialog).getByLabelText('Monto por cada residencia ($)');
    expect(amount).toHaveValue('50.00');
    fireEvent.change(amount, { target: { value: '50.00' } });
    expect(within(dialog).getByTestId('bulk-product')).toHaveTextContent('2 residencias × $50.00 = $100.00');
    await user.click(within(dialog).getByRole('button', { name: 'Registrar 2 pagos' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.calls.find((c) => c.method === 'BulkRegisterPayments')?.args[0]).toMatchObject({
      payments: [
        { houseId: '12', amountCents: 5000, monthPaid: '2025-06' },
        { houseId: '2', amountCents: 5000, monthPaid: '2025-06' },
      ],
    });
    handlePaymentProgress({ batchId: 'BATCH-ok-1', residenceId: '12', monthPaid: '2025-06', status: 'created', completed: 1, total: 2 });
    expect(useBulkPaymentStore.getState()).toMatchObject({ phase: 'registering', completed: 1, total: 2, currentResidence: '12' });
    handlePaymentCompleted({ batchId: 'BATCH-ok-1', succeeded: 2, failed: 0, skipped: 0 });
    expect(useBulkPaymentStore.getState()).toMatchObject({ phase: 'completed', succeeded: 2, errors: [] });
    expect(success).not.toHaveBeenCalled();
  });

  it('"Seleccionar todas" after one house keeps that house as the reference of the fee', async () => {
    backEnd(ROWS);
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, 'A1');
    await user.click(within(dialog).getByRole('checkbox', { name: /^Seleccionar todas/ }));
    expect(within(dialog).getByText(/Cuota de referencia/)).toHaveTextContent('Cuota de referencia: $40.00 (A1)');
    expect(within(dialog).getByText('3 seleccionadas')).toBeInTheDocument();
  });

  it.each([
    ['forbidden', refusal('forbidden', 'forbidden'), 'No tiene permiso para realizar este registro.'],
    ['a decode error', 'cannot decode payment item: expected an object', 'No se pudo completar el registro.'],
  ])('several houses refused with %s: the dialog stays open with an error notice', async (_name, refused, shown) => {
    useAuthStore.setState({ activeTenantId: 'tenant-a' });
    backEnd(ROWS, { 'PaymentController.BulkRegisterPayments': () => { throw refused; } });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, '12', '2');
    await user.click(within(dialog).getByRole('button', { name: 'Registrar 2 pagos' }));
    expect(await screen.findAllByText(shown)).not.toHaveLength(0);
    expect(screen.getByRole('dialog', { name: 'Registrar Pago' })).toBeInTheDocument();
    expect(screen.queryByText(/forbidden|cannot decode/)).toBeNull();
    expect(useBulkPaymentStore.getState().phase).toBe('idle');
  });

  it('a condoned month of several houses: BulkSettle, and its completion is reported once', async () => {
    const bridge = backEnd(ROWS, { 'SettlementController.BulkSettle': () => ({ batchId: 'STL-1' }) });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, '12', '2');
    await user.click(within(dialog).getByLabelText('Paz y salvo (condonar)'));
    await user.click(within(dialog).getByRole('button', { name: 'Saldar 2 mes(es)' }));
    expect(await within(dialog).findByText('El motivo es obligatorio')).toBeInTheDocument();
    await user.type(within(dialog).getByLabelText('Motivo'), 'Acuerdo de junta');
    await user.click(within(dialog).getByRole('button', { name: 'Saldar 2 mes(es)' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.calls.find((c) => c.method === 'BulkSettle')?.args[0]).toMatchObject({
      residences: [{ houseId: '12', months: ['2025-06'] }, { houseId: '2', months: ['2025-06'] }],
      description: 'Acuerdo de junta',
    });
    const overviews = bridge.calls.filter((c) => c.method === 'GetAnnualOverview').length;
    handleSettleProgress({ batchId: 'STL-1', residenceId: '12', monthPaid: '2025-06', status: 'settled', completed: 1, total: 2 });
    expect(useSettlementStore.getState().phase).toBe('settling');
    handleSettleCompleted({ batchId: 'STL-1', succeeded: 1, failed: 0, skipped: 1 });
    expect(await screen.findByText('1 mes(es) saldado(s)')).toBeInTheDocument();
    expect(screen.getByText('1 ya estaban saldados')).toBeInTheDocument();
    expect(screen.getAllByText('1 mes(es) saldado(s)')).toHaveLength(1);
    expect(useSettlementStore.getState().phase).toBe('idle');
    await waitFor(() => expect(bridge.calls.filter((c) => c.method === 'GetAnnualOverview').length).toBeGreaterThan(overviews));
  });

  it('a refused condonation keeps the dialog open', async () => {
    backEnd(ROWS, { 'SettlementController.BulkSettle': () => { throw 'settlement could not start'; } });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, '12', '2');
    await user.click(within(dialog).getByLabelText('Paz y salvo (condonar)'));
    await user.type(within(dialog).getByLabelText('Motivo'), 'x');
    await user.click(within(dialog).getByRole('button', { name: 'Saldar 2 mes(es)' }));
    expect(await screen.findAllByText('No se pudo completar el registro.')).not.toHaveLength(0);
    expect(screen.queryByText('settlement could not start')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Registrar Pago' })).toBeInTheDocument();
  });

  it('a month range: the picker, the summary without an editable total, and an item failure as form error', async () => {
    const bridge = backEnd(ROWS, {
      'PaymentController.RegisterExtraordinaryPayments': () => ({
        total: 4,
        succeeded: 0,
        failed: 4,
        items: [{ index: 0, error: 'residence not found: ', code: 'not_found', houseId: 'A1' }],
      }),
    });
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    const dialog = await openDialog(user);
    await choose(user, dialog, 'A1');
    await user.click(within(dialog).getByRole('button', { name: 'Varios' }));
    await user.click(within(dialog).getByLabelText('Desde'));
    let panel = await screen.findByRole('dialog', { name: 'Seleccionar mes' });
    await user.click(within(panel).getByRole('button', { name: 'Año anterior' }));
    await user.click(within(panel).getByRole('button', { name: 'Nov' }));
    await user.click(within(dialog).getByLabelText('Hasta'));
    panel = await screen.findByRole('dialog', { name: 'Seleccionar mes' });
    await user.click(within(panel).getByRole('button', { name: 'Feb' }));
    expect(within(dialog).getByTestId('range-summary')).toHaveTextContent('1 casa · 4 meses · 4 cuotas');
    expect(within(dialog).getByTestId('range-summary')).toHaveTextContent(/Total sugerido:\s*\$\s?160\.00|Total sugerido:.*160[.,]00/);
    expect(within(dialog).queryByText(/El sistema distribuirá/)).toBeNull();
    expect(within(dialog).queryByLabelText(/Monto|Total/)).toBeNull();
    await user.click(within(dialog).getByRole('button', { name: 'Registrar 4 cuotas' }));
    expect(await within(dialog).findByText('No se encontró la residencia A1.')).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.method === 'RegisterExtraordinaryPayments')?.args[0]).toEqual({
      residences: ['A1'],
      fromMonth: '2024-11',
      toMonth: '2025-02',
      token: 'id-token',
    });
  });
});

describe('the jobs of the community', () => {
  const countOf = (bridge: ReturnType<typeof backEnd>, method: string) =>
    bridge.calls.filter((c) => c.method === method).length;

  // Each way a background job ends; `own` tells whether it is a job of the page's community.
  const endings: [string, boolean, () => void][] = [
    ['a bulk registration', true, () => handlePaymentCompleted({ batchId: 'PAY-own', succeeded: 2, failed: 0, skipped: 0 })],
    ['a bulk settlement', true, () => handleSettleCompleted({ batchId: 'STL-own', succeeded: 1, failed: 0, skipped: 0 })],
    ['an import', true, () => noteLedgerChanged('tenant-a')],
    [
      'a settlement started in another community',
      false,
      () => {
        useAuthStore.setState({ activeTenantId: 'tenant-b' });
        recordJob('STL-other');
        useAuthStore.setState({ activeTenantId: 'tenant-a' });
        handleSettleCompleted({ batchId: 'STL-other', succeeded: 1, failed: 0, skipped: 0 });
      },
    ],
    ['an import of another community', false, () => noteLedgerChanged('tenant-b')],
  ];

  it.each(endings)('%s: the grid is read again only for a job of this community', async (_name, own, end) => {
    useAuthStore.setState({ activeTenantId: 'tenant-a' });
    const bridge = backEnd(ROWS);
    renderPayments();
    await gridReady();
    const before = countOf(bridge, 'GetAnnualOverview');
    act(() => end());
    // (A settlement's completion is also reported by the registration dialog, which reloads too.)
    if (own) await waitFor(() => expect(countOf(bridge, 'GetAnnualOverview')).toBeGreaterThan(before));
    await gridReady();
    if (!own) expect(countOf(bridge, 'GetAnnualOverview')).toBe(before);
  });

  it('the open history of a house is read again when a job of this community completes', async () => {
    useAuthStore.setState({ activeTenantId: 'tenant-a' });
    const bridge = backEnd(ROWS);
    const user = userEvent.setup();
    renderPayments();
    await gridReady();
    await user.click(cell('12', '2025-03'));
    await screen.findByText('Pagos de 12 — 2025-03');
    await waitFor(() => expect(countOf(bridge, 'GetPaymentHistory')).toBeGreaterThan(0));
    const before = countOf(bridge, 'GetPaymentHistory');
    act(() => handlePaymentCompleted({ batchId: 'PAY-own-2', succeeded: 1, failed: 0, skipped: 0 }));
    await waitFor(() => expect(countOf(bridge, 'GetPaymentHistory')).toBe(before + 1));
  });
});
