// Signing out forgets every background job of the session: the six job stores return to
// their initial state, and jobs of the session that ended never reach whoever signs in next
// on the same window, even in the same community.

import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { signIn, signOutStore } from '../test/auth';
import { recordJob } from '../lib/jobGuard';
import { resetJobStores, runningJobCount, startJobStoreListeners } from '../lib/jobStores';
import { emptyJobProgress } from '../lib/jobProgress';
import { useAuthStore } from './auth';
import { useCommunicationStore } from './communication';
import { useAccountStatementStore, useCollectionReportStore, useIncomeStatementStore } from './report';
import { useBulkPaymentStore } from '../features/payments/stores/bulkPayment';
import { useSettlementStore } from '../features/payments/stores/settlement';

let bridge: FakeBridge;
let runtime: typeof window.tolvia;

beforeAll(() => {
  bridge = installFakeBridge({
    'AuthController.Logout': () => ({ success: true }),
    'AuthController.Login': () => ({ accessToken: 'A', idToken: 'second-token', expiresIn: 3600 }),
    'AuthController.GetProfile': () => ({
      name: 'Teo',
      email: 'teo@example.com',
      role: 'treasurer',
      status: 'active',
      tenantName: 'Uno',
      activeTenantId: 'tenant-a',
    }),
  });
  runtime = window.tolvia;
  startJobStoreListeners();
});

beforeEach(() => {
  window.tolvia = runtime;
});

afterEach(() => {
  resetJobStores();
  signOutStore();
  bridge.calls.length = 0;
});

const ready = { generationId: 'REP-9', fileName: 'cobranza.xlsx', emailHTML: '<p>c</p>' };

/** Every job store in the middle of a job or holding a finished one. */
function busyStores() {
  useCollectionReportStore.setState({ phase: 'ready', percentage: 100, file: ready, generationId: 'REP-9' });
  useIncomeStatementStore.setState({ phase: 'generating', percentage: 40, generationId: 'INC-9' });
  useAccountStatementStore.setState({ phase: 'error', error: 'residencia no encontrada', generationId: 'ACC-9' });
  useSettlementStore.setState({ phase: 'settling', batchId: 'STL-9', completed: 2, total: 5 });
  useBulkPaymentStore.setState({ phase: 'completed', batchId: 'PAY-9', succeeded: 3, total: 3, completed: 3 });
  useCommunicationStore.setState({ phase: 'sending', batchId: 'COMM-9', sent: 4, total: 10 });
}

function expectAllInitial() {
  for (const store of [useCollectionReportStore, useIncomeStatementStore, useAccountStatementStore]) {
    expect(store.getState()).toMatchObject({ phase: 'idle', percentage: 0, error: null, file: null, generationId: null });
  }
  expect(useSettlementStore.getState()).toMatchObject(emptyJobProgress('idle'));
  expect(useBulkPaymentStore.getState()).toMatchObject(emptyJobProgress('idle'));
  expect(useCommunicationStore.getState()).toMatchObject({ phase: 'idle', batchId: null, sent: 0, failed: 0, total: 0 });
  expect(runningJobCount()).toBe(0);
}

describe('signing out', () => {
  it('returns every job store to its initial state', () => {
    signIn('admin');
    busyStores();
    useAuthStore.getState().logout();
    expectAllInitial();
    expect(useAuthStore.getState()).toMatchObject({ token: null, profile: null, isAuthenticated: false, showWelcome: false });
  });

  it('a sign-in that follows no sign-out starts from nothing as well', async () => {
    signIn('admin');
    busyStores();
    await useAuthStore.getState().login('teo@example.com', 'Secret1!');
    expect(useAuthStore.getState()).toMatchObject({ token: 'second-token', isAuthenticated: true });
    expectAllInitial();
  });

  it.each([
    ['payment:progress', { batchId: 'PAY-s1', completed: 1, total: 4, residenceId: 'A1', monthPaid: '2025-01' }, () => useBulkPaymentStore.getState().phase],
    ['settle:progress', { batchId: 'STL-s1', completed: 1, total: 4, residenceId: 'A1', monthPaid: '2025-01' }, () => useSettlementStore.getState().phase],
    ['communication:progress', { batchId: 'COMM-s1', status: 'sending', sent: 1, failed: 0, total: 4 }, () => useCommunicationStore.getState().phase],
  ])('a %s of the last session’s job changes nothing for the next person in the same community', (event, payload, phase) => {
    signIn('admin', { email: 'admin@uno.example.com', activeTenantId: 'tenant-a' });
    recordJob(payload.batchId);
    bridge.emit(event, payload);
    expect(phase()).not.toBe('idle'); // the session's own job is followed
    useAuthStore.getState().logout();

    signIn('treasurer', { email: 'tesorera@uno.example.com', activeTenantId: 'tenant-a' });
    bridge.emit(event, { ...payload, completed: 2, sent: 2 });
    expect(phase()).toBe('idle');
  });
});
