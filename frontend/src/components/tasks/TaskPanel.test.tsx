import { afterEach, beforeAll, describe, expect, it, onTestFinished, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { signIn, signOutStore } from '../../test/auth';
import { resetJobStores, startJobStoreListeners } from '../../lib/jobStores';
import { useBulkPaymentStore } from '../../features/payments/stores/bulkPayment';
import { useCommunicationStore } from '../../stores/communication';
import { useAccountStatementStore, useCollectionReportStore, useIncomeStatementStore } from '../../stores/report';
import { useSettlementStore } from '../../features/payments/stores/settlement';
import { TaskPanel } from './TaskPanel';

let bridge: FakeBridge;

beforeAll(() => {
  bridge = installFakeBridge();
  startJobStoreListeners();
});

afterEach(() => {
  vi.useRealTimers();
  resetJobStores();
  signOutStore();
});

function Location() {
  return <output data-testid="location">{useLocation().pathname}</output>;
}

function mount() {
  signIn('treasurer');
  return render(
    <MemoryRouter initialEntries={['/dashboard']}>
      <TaskPanel />
      <Location />
    </MemoryRouter>,
  );
}

const panel = () => screen.queryByRole('region', { name: 'Tareas en segundo plano' });
const finished = () => screen.queryAllByTestId('task-finished').map((e) => e.textContent);
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('TaskPanel', () => {
  it('shows nothing while no job runs', () => {
    mount();
    expect(panel()).toBeNull();
  });

  it('keeps each finished entry 6 s after its own finish and hides 3 s after the last', () => {
    vi.useFakeTimers();
    mount();
    act(() => {
      bridge.emit('payment:progress', { batchId: 'PAY-1', residenceId: 'A1', monthPaid: '2025-03', completed: 1, total: 5 });
      bridge.emit('communication:progress', { batchId: 'COMM-1', status: 'sending', sent: 2, failed: 1, total: 4 });
    });
    const running = screen.getAllByTestId('task-running');
    expect(running.map((e) => e.textContent)).toEqual([
      expect.stringMatching(/^Registrando pagos\.\.\.En proceso\.\.\.1 de 5 — A1 \(2025-03\)$/),
      expect.stringMatching(/^Enviando comunicaciones\.\.\.Cancelar3 de 4$/),
    ]);
    expect(within(running[0]).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '20');
    expect(within(running[1]).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '75');

    act(() => {
      bridge.emit('payment:completed', { batchId: 'PAY-1', succeeded: 3, failed: 0, skipped: 2 });
    });
    advance(2000);
    act(() => {
      bridge.emit('communication:progress', { batchId: 'COMM-1', status: 'completed', sent: 4, failed: 0, total: 4 });
    });
    expect(screen.queryAllByTestId('task-running')).toEqual([]);
    expect(finished()).toEqual([
      expect.stringContaining('3 pago(s) registrado(s), 2 ya existían'),
      expect.stringContaining('4 comunicación(es) enviada(s)'),
    ]);
    expect(finished()[0]).toContain('Registro masivo de pagos');
    expect(finished()[0]).toContain('Click para ver →');

    advance(3900); // 5.9 s after the first finish
    expect(finished()).toHaveLength(2);
    advance(300); // 6.2 s
    expect(finished()).toEqual([expect.stringContaining('Comunicaciones masivas')]);
    advance(1700); // 5.9 s after the second
    expect(finished()).toHaveLength(1);
    advance(300); // 6.2 s after the second
    expect(finished()).toEqual([]);
    expect(panel()).not.toBeNull();
    advance(2800);
    expect(panel()).not.toBeNull();
    advance(300);
    expect(panel()).toBeNull();
  });

  it('a new job while the panel is hiding keeps it', () => {
    vi.useFakeTimers();
    mount();
    act(() => useSettlementStore.setState({ phase: 'settling', total: 2, completed: 1, currentResidence: 'C3', currentMonth: '2025-01' }));
    expect(screen.getByTestId('task-running')).toHaveTextContent('Liquidando pagos...En proceso...1 de 2 — Casa C3 (2025-01)');
    act(() => useSettlementStore.getState().reset());
    expect(finished()).toEqual([]); // a reset is no finish
    advance(2000);
    act(() => useCollectionReportStore.setState({ phase: 'generating', percentage: 30 }));
    advance(5000);
    expect(screen.getByTestId('task-running')).toHaveTextContent('Generando reporte de cobranza...Cancelar');
  });

  it.each([
    ['account statement', '/payments', useAccountStatementStore],
    ['collection report', '/reports', useCollectionReportStore],
    ['income statement', '/reports', useIncomeStatementStore],
  ] as const)('a finished %s leads to %s, its close button only removes it', (_name, path, store) => {
    mount();
    act(() => store.setState({ phase: 'generating' }));
    act(() => store.setState({ phase: 'ready', file: { generationId: 'g', fileName: 'x.xlsx', emailHTML: '' } }));
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(finished()).toEqual([]);
    expect(screen.getByTestId('location')).toHaveTextContent('/dashboard');

    act(() => store.setState({ phase: 'generating' }));
    act(() => store.setState({ phase: 'error', error: 'sin datos' }));
    expect(finished()).toEqual([expect.stringContaining('sin datos')]);
    fireEvent.click(screen.getByText('sin datos'));
    expect(screen.getByTestId('location')).toHaveTextContent(path);
  });

  it('the finished entries go with the session that saw them', () => {
    mount();
    act(() => useIncomeStatementStore.setState({ phase: 'generating' }));
    act(() => useIncomeStatementStore.setState({ phase: 'ready', file: { generationId: 'g', fileName: 'x.xlsx', emailHTML: '' } }));
    expect(finished()).toEqual([expect.stringContaining('x.xlsx')]);
    act(() => signOutStore());
    act(() => signIn('admin', { email: 'otra@example.com' }));
    expect(finished()).toEqual([]);
  });

  it('a communication whose queue answers were lost counts them apart, running and finished', () => {
    mount();
    act(() => {
      bridge.emit('communication:progress', { batchId: 'COMM-2', status: 'accepted', sent: 0, failed: 0, total: 500 });
      bridge.emit('communication:progress', { batchId: 'COMM-2', status: 'sending', sent: 100, failed: 0, unconfirmed: 50, total: 500 });
    });
    const running = screen.getByTestId('task-running');
    expect(running).toHaveTextContent('Enviando comunicaciones...Cancelar150 de 500');
    expect(within(running).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '30');
    act(() => {
      bridge.emit('communication:progress', { batchId: 'COMM-2', status: 'completed', sent: 380, failed: 0, unconfirmed: 120, total: 500 });
    });
    expect(finished()).toEqual([expect.stringContaining('380 comunicación(es) enviada(s), 120 sin confirmar')]);
  });

  it('a finished communication leads to /communications', () => {
    mount();
    act(() => useCommunicationStore.setState({ phase: 'starting', total: 3 }));
    act(() => useCommunicationStore.setState({ phase: 'failed' }));
    fireEvent.click(screen.getByRole('button', { name: 'Click para ver →' }));
    expect(screen.getByTestId('location')).toHaveTextContent('/communications');
  });

  it('"Cancelar" calls the cancel of the job it stands beside', () => {
    type Cancellable = { getState: () => { cancel: () => Promise<void> }; setState: (s: { cancel: () => Promise<void> }) => void };
    const stores: Record<string, Cancellable> = {
      collectionReport: useCollectionReportStore,
      incomeStatement: useIncomeStatementStore,
      accountStatement: useAccountStatementStore,
      communication: useCommunicationStore,
    };
    const cancels = Object.fromEntries(Object.keys(stores).map((k) => [k, vi.fn(async () => {})]));
    const originals = Object.entries(stores).map(([k, store]) => {
      const own = store.getState().cancel;
      store.setState({ cancel: cancels[k] });
      return () => store.setState({ cancel: own });
    });
    onTestFinished(() => originals.forEach((restore) => restore()));
    mount();
    act(() => {
      useIncomeStatementStore.setState({ phase: 'generating' });
      useCommunicationStore.setState({ phase: 'accepted', total: 2 });
      useBulkPaymentStore.setState({ phase: 'registering', total: 2 });
    });
    const byLabel = (label: string) => screen.getAllByTestId('task-running').find((e) => e.textContent?.startsWith(label))!;
    expect(within(byLabel('Registrando pagos...')).queryByRole('button', { name: 'Cancelar' })).toBeNull();
    fireEvent.click(within(byLabel('Enviando comunicaciones...')).getByRole('button', { name: 'Cancelar' }));
    expect(cancels.communication).toHaveBeenCalledTimes(1);
    expect(cancels.incomeStatement).not.toHaveBeenCalled();
    fireEvent.click(within(byLabel('Generando estado de resultados...')).getByRole('button', { name: 'Cancelar' }));
    expect(cancels.incomeStatement).toHaveBeenCalledTimes(1);
    expect(cancels.collectionReport).not.toHaveBeenCalled();
    expect(cancels.accountStatement).not.toHaveBeenCalled();
  });
});
