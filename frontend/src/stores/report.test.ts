import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge, type FakeHandler } from '../test/fakeBridge';
import { signIn, signOutStore } from '../test/auth';
import { recordJob } from '../lib/jobGuard';
import { resetJobStores, resetReportStores, runningJobCount, startJobStoreListeners } from '../lib/jobStores';
import { useAuthStore } from './auth';
import { useBulkPaymentStore } from '../features/payments/stores/bulkPayment';
import {
  sendReadyReport,
  useAccountStatementStore,
  useCollectionReportStore,
  useIncomeStatementStore,
  XLSX_CONTENT_TYPE,
} from './report';

const saved = vi.hoisted(() => [] as { bytes: Uint8Array; name: string; type: string }[]);
vi.mock('../lib/download', async (original) => {
  const actual = await original<typeof import('../lib/download')>();
  return {
    ...actual,
    saveFile: (content: Uint8Array, name: string, type: string) => saved.push({ bytes: content, name, type }),
  };
});

let bridge: FakeBridge;
const handlers: Record<string, FakeHandler> = {};
let next = 0;
let runtime: typeof window.tolvia;

beforeAll(() => {
  const answer = (prefix: string) => () => ({ generationId: `${prefix}-${++next}` });
  handlers['ReportController.GenerateDelinquencyReport'] = answer('REP');
  handlers['ReportController.GenerateIncomeStatement'] = answer('INC');
  handlers['ReportController.GenerateAccountStatement'] = answer('ACC');
  handlers['ReportController.CancelGeneration'] = () => ({ success: true });
  handlers['ReportController.SendReportByEmail'] = () => ({ success: true, hasAttachment: true });
  bridge = installFakeBridge(
    Object.fromEntries(Object.keys(handlers).map((k) => [k, (...args: unknown[]) => handlers[k](...args)])),
  );
  runtime = window.tolvia;
  startJobStoreListeners();
});

// The listeners stay with the one fake for the life of the file; each test gets it back
// after the common clean-up takes the shell away.
beforeEach(() => {
  window.tolvia = runtime;
});

afterEach(() => {
  resetJobStores();
  signOutStore();
  bridge.calls.length = 0;
  saved.length = 0;
});

const period = { startMonth: 1, startYear: 2025, endMonth: 6, endYear: 2025 };

describe('report stores', () => {
  it('start a generation and follow its events to the ready workbook', async () => {
    signIn('treasurer');
    const store = useCollectionReportStore;
    await store.getState().generate(period);
    const id = store.getState().generationId!;
    expect(id).toMatch(/^REP-/);
    expect(bridge.calls.at(-1)).toMatchObject({
      object: 'ReportController',
      method: 'GenerateDelinquencyReport',
      args: [{ ...period, token: 'id-token' }],
    });
    expect(runningJobCount()).toBe(1);

    bridge.emit('report:progress', { generationId: id, percentage: 0, status: 'started' });
    bridge.emit('report:progress', { generationId: id, percentage: 40, status: 'generating' });
    expect(store.getState()).toMatchObject({ phase: 'generating', percentage: 40 });
    // Another store's events and an empty payload change nothing here.
    bridge.emit('income:progress', { generationId: id, percentage: 90, status: 'generating' });
    bridge.emit('report:progress', null);
    expect(store.getState().percentage).toBe(40);

    const payload = { generationId: id, fileBase64: btoa('PK\u0003\u0004'), fileName: '', emailHTML: '<p>x</p>' };
    bridge.emit('report:ready', payload);
    expect(store.getState()).toMatchObject({ phase: 'ready', percentage: 100, file: payload, error: null });
    expect(runningJobCount()).toBe(0);

    // A payload without a file name is saved under the store's default name.
    store.getState().download();
    expect(saved).toHaveLength(1);
    expect(saved[0].name).toBe('estado_cobranza.xlsx');
    expect(saved[0].type).toBe(XLSX_CONTENT_TYPE);
    expect(Array.from(saved[0].bytes)).toEqual([0x50, 0x4b, 3, 4]);

    // A ready event arriving while the store is not generating is ignored.
    bridge.emit('report:error', { generationId: id, error: 'tarde' });
    expect(store.getState().phase).toBe('ready');

    await sendReadyReport(store, 'dueno@example.com', 'Estado de Cobranza');
    expect(bridge.calls.at(-1)).toMatchObject({
      method: 'SendReportByEmail',
      args: [{ generationId: id, email: 'dueno@example.com', subject: 'Estado de Cobranza', token: 'id-token' }],
    });
  });

  it('store the error events, refusals and cancellations with their texts', async () => {
    signIn('admin');
    const income = useIncomeStatementStore;
    await income.getState().generate(period);
    const id = income.getState().generationId!;
    bridge.emit('income:error', { generationId: id, error: 'la fecha de inicio debe ser anterior a la fecha final' });
    expect(income.getState()).toMatchObject({
      phase: 'error',
      error: 'la fecha de inicio debe ser anterior a la fecha final',
    });

    await income.getState().generate(period);
    bridge.emit('income:error', { generationId: income.getState().generationId, error: '' });
    expect(income.getState().error).toBe('Error desconocido en la generación del reporte');

    await income.getState().generate(period);
    bridge.emit('income:error', { generationId: income.getState().generationId, error: 'dynamodb: Query: RequestID 1' });
    expect(income.getState().error).toBe('Error desconocido en la generación del reporte');

    // A successful cancel goes back to idle and the generation's later events are ignored.
    await income.getState().generate(period);
    const running = income.getState().generationId!;
    await income.getState().cancel();
    expect(bridge.calls.at(-1)).toMatchObject({ method: 'CancelGeneration', args: [{ generationId: running, token: 'id-token' }] });
    expect(income.getState()).toMatchObject({ phase: 'idle', percentage: 0, generationId: null });
    bridge.emit('income:progress', { generationId: running, percentage: 60, status: 'generating' });
    expect(income.getState().phase).toBe('idle');

    // A refused cancel.
    await income.getState().generate(period);
    handlers['ReportController.CancelGeneration'] = () => {
      throw 'generación no encontrada o ya finalizada';
    };
    await income.getState().cancel();
    expect(income.getState()).toMatchObject({ phase: 'error', error: 'Error al cancelar: generación no encontrada o ya finalizada' });
    handlers['ReportController.CancelGeneration'] = () => ({ success: true });

    // A refused generate.
    const before = handlers['ReportController.GenerateAccountStatement'];
    handlers['ReportController.GenerateAccountStatement'] = () => {
      throw 'fecha inválida';
    };
    await useAccountStatementStore.getState().generate({ houseId: 'A12', ...period });
    expect(useAccountStatementStore.getState()).toMatchObject({ phase: 'error', error: 'fecha inválida' });
    handlers['ReportController.GenerateAccountStatement'] = before;
  });

  it('do nothing without a session and ignore generations of another community', async () => {
    await useAccountStatementStore.getState().generate({ houseId: 'A12', ...period });
    expect(bridge.calls).toHaveLength(0);
    expect(useAccountStatementStore.getState().phase).toBe('idle');

    signIn('treasurer');
    await useAccountStatementStore.getState().generate({ houseId: 'A12', ...period });
    const id = useAccountStatementStore.getState().generationId!;
    recordJob('ACC-other');
    useAuthStore.setState({ activeTenantId: 'tenant-b' });
    bridge.emit('account:progress', { generationId: id, percentage: 20, status: 'generating' });
    expect(useAccountStatementStore.getState().percentage).toBe(0);
    // The switch of community resets every job store; "auth:logout" only the report stores.
    resetJobStores();
    expect(useAccountStatementStore.getState().phase).toBe('idle');

    useAuthStore.setState({ activeTenantId: 'tenant-a' });
    await useCollectionReportStore.getState().generate(period);
    useBulkPaymentStore.setState({ phase: 'registering' });
    expect(runningJobCount()).toBe(2);
    resetReportStores();
    expect(useCollectionReportStore.getState().phase).toBe('idle');
    expect(useBulkPaymentStore.getState().phase).toBe('registering');
  });
});
