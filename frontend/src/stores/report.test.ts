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
  handlers['ReportController.DownloadReport'] = () => ({ fileName: '', fileBase64: btoa('PK\u0003\u0004') });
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

    const payload = { generationId: id, fileName: '', emailHTML: '<p>x</p>' };
    bridge.emit('report:ready', payload);
    expect(store.getState()).toMatchObject({ phase: 'ready', percentage: 100, file: payload, error: null });
    expect(runningJobCount()).toBe(0);

    // The workbook comes from the back end; one without a file name is saved under the
    // store's default name.
    await store.getState().download();
    expect(bridge.calls.at(-1)).toMatchObject({ method: 'DownloadReport', args: [{ generationId: id, token: 'id-token' }] });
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

/** A call answer the test settles when it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every settled answer reach the store. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const callsOf = (method: string) => bridge.calls.filter((c) => c.method === method);

describe('a report store follows one attempt', () => {
  let original: Record<string, FakeHandler> = {};
  beforeEach(() => {
    original = { ...handlers };
  });
  afterEach(() => Object.assign(handlers, original));

  /** Makes the next generate call of the collection report wait for the test. */
  function pendingGenerate() {
    const answer = deferred<{ generationId: string }>();
    handlers['ReportController.GenerateDelinquencyReport'] = () => answer.promise;
    return answer;
  }

  it.each([
    ['before the generate call answers', true],
    ['after the generate call answered', false],
  ])('cancelled %s, it is idle at once and nothing the generation sends later revives it', async (_, early) => {
    signIn('admin');
    const store = useCollectionReportStore;
    const answer = pendingGenerate();
    const cancelAnswer = deferred<{ success: boolean }>();
    handlers['ReportController.CancelGeneration'] = () => cancelAnswer.promise;
    const generating = store.getState().generate(period);
    const id = `REP-cancel-${early}`;
    if (!early) {
      answer.resolve({ generationId: id });
      await generating;
      expect(store.getState().generationId).toBe(id);
    }
    expect(store.getState().phase).toBe('generating');

    const cancelling = store.getState().cancel();
    expect(store.getState()).toMatchObject({ phase: 'idle', percentage: 0, generationId: null, error: null });
    expect(runningJobCount()).toBe(0);
    if (early) {
      expect(callsOf('CancelGeneration')).toEqual([]); // no identifier to name yet
      bridge.emit('report:progress', { generationId: id, percentage: 0, status: 'started' });
      answer.resolve({ generationId: id });
      await generating;
    }
    // The back end's generation is cancelled by its identifier.
    expect(callsOf('CancelGeneration').map((c) => c.args[0])).toEqual([{ generationId: id, token: 'id-token' }]);
    bridge.emit('report:progress', { generationId: id, percentage: 60, status: 'generating' });
    bridge.emit('report:ready', { generationId: id, fileName: 'tarde.xlsx', emailHTML: '<p>tarde</p>' });
    cancelAnswer.resolve({ success: true });
    await cancelling;
    await settle();
    expect(store.getState()).toMatchObject({ phase: 'idle', percentage: 0, generationId: null, file: null });
  });

  it('a new generation after a cancel follows only its own events, also those that come before its answer', async () => {
    signIn('admin');
    const store = useCollectionReportStore;
    const first = pendingGenerate();
    void store.getState().generate(period);
    await store.getState().cancel();

    const second = pendingGenerate();
    const generating = store.getState().generate(period);
    // The cancelled generation and the new one both report before either answer arrived.
    bridge.emit('report:progress', { generationId: 'REP-old', percentage: 90, status: 'generating' });
    bridge.emit('report:progress', { generationId: 'REP-new', percentage: 15, status: 'generating' });
    bridge.emit('report:ready', { generationId: 'REP-old', fileName: 'viejo.xlsx', emailHTML: '<p>viejo</p>' });
    expect(store.getState()).toMatchObject({ phase: 'generating', percentage: 0 });
    first.resolve({ generationId: 'REP-old' });
    second.resolve({ generationId: 'REP-new' });
    await generating;
    await settle();
    expect(store.getState()).toMatchObject({ phase: 'generating', percentage: 15, generationId: 'REP-new' });
    expect(callsOf('CancelGeneration').map((c) => c.args[0])).toEqual([{ generationId: 'REP-old', token: 'id-token' }]);

    bridge.emit('report:ready', { generationId: 'REP-old', fileName: 'viejo.xlsx', emailHTML: '<p>viejo</p>' });
    expect(store.getState().phase).toBe('generating');
    bridge.emit('report:ready', { generationId: 'REP-new', fileName: 'nuevo.xlsx', emailHTML: '<p>nuevo</p>' });
    expect(store.getState()).toMatchObject({ phase: 'ready', file: { fileName: 'nuevo.xlsx' } });
  });

  it('a generation that finished before its answer arrived is ready once the answer names it', async () => {
    signIn('treasurer');
    const store = useCollectionReportStore;
    const answer = pendingGenerate();
    const generating = store.getState().generate(period);
    bridge.emit('report:progress', { generationId: 'REP-fast', percentage: 50, status: 'generating' });
    bridge.emit('report:ready', { generationId: 'REP-fast', fileName: 'rapido.xlsx', emailHTML: '<p>r</p>' });
    answer.resolve({ generationId: 'REP-fast' });
    await generating;
    expect(store.getState()).toMatchObject({ phase: 'ready', percentage: 100, file: { fileName: 'rapido.xlsx' } });
  });

  it('answers that arrive after a sign-out change nothing for whoever signs in next', async () => {
    signIn('admin', { email: 'admin@uno.example.com', activeTenantId: 'tenant-a' });
    const store = useCollectionReportStore;
    const answer = pendingGenerate();
    const generating = store.getState().generate(period);
    useAuthStore.getState().logout();
    expect(store.getState().phase).toBe('idle');
    signIn('treasurer', { email: 'tesorera@uno.example.com', activeTenantId: 'tenant-a' });
    useAuthStore.setState({ token: 'another-token' });
    answer.resolve({ generationId: 'REP-admin' });
    await generating;
    bridge.emit('report:ready', { generationId: 'REP-admin', fileName: 'admin.xlsx', emailHTML: '<p>a</p>' });
    expect(store.getState()).toMatchObject({ phase: 'idle', generationId: null, file: null });
    expect(callsOf('CancelGeneration')).toEqual([]);

    // A cancel refused after its sign-out is not shown to the next person either.
    signIn('admin', { email: 'admin@uno.example.com', activeTenantId: 'tenant-a' });
    handlers['ReportController.GenerateDelinquencyReport'] = original['ReportController.GenerateDelinquencyReport'];
    await store.getState().generate(period);
    expect(store.getState().phase).toBe('generating');
    const refused = deferred<never>();
    handlers['ReportController.CancelGeneration'] = () => refused.promise;
    const cancelling = store.getState().cancel();
    useAuthStore.getState().logout();
    signIn('treasurer', { activeTenantId: 'tenant-a' });
    useAuthStore.setState({ token: 'third-token' });
    refused.reject('generación no encontrada o ya finalizada');
    await cancelling;
    expect(store.getState()).toMatchObject({ phase: 'idle', error: null });
  });

  it('a generation cancelled before its answer is not cancelled by whoever signed in meanwhile', async () => {
    signIn('admin', { activeTenantId: 'tenant-a' });
    const store = useCollectionReportStore;
    const answer = pendingGenerate();
    const generating = store.getState().generate(period);
    await store.getState().cancel();
    useAuthStore.getState().logout();
    signIn('treasurer', { activeTenantId: 'tenant-a' });
    answer.resolve({ generationId: 'REP-left' });
    await generating;
    expect(callsOf('CancelGeneration')).toEqual([]);
    expect(store.getState()).toMatchObject({ phase: 'idle', generationId: null });
  });

  it('a download refused because the back end no longer holds the report saves nothing and says so', async () => {
    signIn('treasurer');
    const store = useIncomeStatementStore;
    await store.getState().generate(period);
    const id = store.getState().generationId!;
    bridge.emit('income:ready', { generationId: id, fileName: 'estado.xlsx', emailHTML: '<p>x</p>' });
    handlers['ReportController.DownloadReport'] = () => {
      throw 'el reporte ya no está disponible: genérelo de nuevo';
    };
    await store.getState().download();
    expect(saved).toEqual([]);
    expect(store.getState()).toMatchObject({ phase: 'ready', notHeld: true });
  });
});
