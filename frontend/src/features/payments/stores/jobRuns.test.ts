import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../../test/fakeBridge';
import { signIn, signOutStore } from '../../../test/auth';
import { recordJob } from '../../../lib/jobGuard';
import { resetJobStores, startJobStoreListeners } from '../../../lib/jobStores';
import { useAuthStore } from '../../../stores/auth';
import { useBulkPaymentStore } from './bulkPayment';
import { useSettlementStore } from './settlement';

let bridge: FakeBridge;

beforeAll(() => {
  // The listeners are registered once for the life of the page, as the frame does at start.
  bridge = installFakeBridge();
  startJobStoreListeners();
});

afterEach(() => {
  resetJobStores();
  signOutStore();
});

describe('bulk payment and settlement stores', () => {
  it('follow the events of the active community and ignore empty payloads', () => {
    signIn('treasurer');
    expect(bridge.listenerCount('payment:progress')).toBe(1);
    expect(bridge.listenerCount('settle:completed')).toBe(1);
    bridge.emit('payment:progress', null);
    expect(useBulkPaymentStore.getState().phase).toBe('idle');
    bridge.emit('payment:progress', { batchId: 'B-1', residenceId: 'A1', monthPaid: '2025-01', status: 'created', completed: 1, total: 3 });
    expect(useBulkPaymentStore.getState()).toMatchObject({ phase: 'registering', batchId: 'B-1', completed: 1, total: 3, currentResidence: 'A1', currentMonth: '2025-01' });
    bridge.emit('payment:completed', {
      batchId: 'B-1',
      succeeded: 2,
      failed: 1,
      skipped: 0,
      errors: ['A12/2025-03: payment create failed: operation error DynamoDB: PutItem, exceeded maximum number of attempts, 3'],
    });
    expect(useBulkPaymentStore.getState()).toMatchObject({
      phase: 'completed',
      succeeded: 2,
      failed: 1,
      errors: ['Casa A12 (2025-03): no se pudo registrar.'],
    });

    bridge.emit('settle:progress', { batchId: 'STL-1', residenceId: 'B2', monthPaid: '2025-02', status: 'settled', completed: 1, total: 1 });
    expect(useSettlementStore.getState()).toMatchObject({ phase: 'settling', currentResidence: 'B2' });
    bridge.emit('settle:completed', { batchId: 'STL-1', succeeded: 0, failed: 0, skipped: 0 });
    expect(useSettlementStore.getState()).toMatchObject({ phase: 'completed', errors: [] });
  });

  it('ignore a run started in another community', () => {
    signIn('treasurer');
    recordJob('B-other');
    useAuthStore.setState({ activeTenantId: 'tenant-b' });
    bridge.emit('payment:progress', { batchId: 'B-other', residenceId: 'A1', monthPaid: '2025-01', status: 'created', completed: 1, total: 3 });
    bridge.emit('settle:completed', { batchId: 'B-other', succeeded: 3, failed: 0, skipped: 0 });
    expect(useBulkPaymentStore.getState().phase).toBe('idle');
    expect(useSettlementStore.getState().phase).toBe('idle');
    // A switch of community resets both.
    useBulkPaymentStore.setState({ phase: 'registering' });
    resetJobStores();
    expect(useBulkPaymentStore.getState().phase).toBe('idle');
  });
});
