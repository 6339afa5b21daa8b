// A job belongs to the community and signed-in session that started it, noted before its
// call goes out: an answer that arrives after a sign-out and another person's sign-in is
// filed under the session that made the call, and nothing of it reaches the next person.

import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, refusal, type FakeBridge } from '../test/fakeBridge';
import { signIn, signOutStore } from '../test/auth';
import { resetJobStores, startJobStoreListeners } from './jobStores';
import { followJob } from './followedJob';
import { currentJobOwner, isActiveCommunityJob, type JobOwner } from './jobGuard';
import { useAuthStore } from '../stores/auth';
import { useCommunicationStore } from '../stores/communication';
import { useCollectionReportStore } from '../stores/report';
import { useSettlementStore } from '../features/payments/stores/settlement';
import { sendRegistration } from '../features/payments/calls/registration';

let bridge: FakeBridge;
let runtime: typeof window.tolvia;
/** The answers the test lets out, one per pending call. */
const pending: ((value: unknown) => void)[] = [];
const failures: ((reason: unknown) => void)[] = [];
const held = () =>
  new Promise((resolve, reject) => {
    pending.push(resolve);
    failures.push(reject);
  });

beforeAll(() => {
  bridge = installFakeBridge({
    'SettlementController.BulkSettle': held,
    'PaymentController.RegisterExtraordinaryPayments': held,
    'PaymentController.RegisterPayment': held,
    'CommunicationController.SendCommunication': held,
    'ReportController.GenerateDelinquencyReport': held,
    'ReportController.CancelGeneration': () => ({ success: true }),
    'AuthController.Logout': () => ({ success: true }),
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
  pending.length = 0;
  failures.length = 0;
  bridge.calls.length = 0;
});

/** A signs out and B, of another community, signs in on the same window. */
function nextPersonSitsDown() {
  useAuthStore.getState().logout();
  signIn('admin', { email: 'beto@example.com', activeTenantId: 'tenant-b' });
  useAuthStore.setState({ token: 'second-token' });
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('followed jobs', () => {
  it('a run answered after the sign-out is filed under the session that started it, and its events reach nobody', async () => {
    signIn('admin');
    const started = sendRegistration({
      kind: 'bulk-settle',
      request: { residences: [{ houseId: 'A1', months: ['2025-01'] }], description: 'x' },
    } as Parameters<typeof sendRegistration>[0]);
    await flush();
    nextPersonSitsDown();
    pending.shift()!({ batchId: 'STL-late' });
    expect(await started).toEqual({ kind: 'left' });
    expect(isActiveCommunityJob('STL-late')).toBe(false);
    bridge.emit('settle:progress', { batchId: 'STL-late', residenceId: 'A1', monthPaid: '2025-01', status: 'settled', completed: 1, total: 1 });
    bridge.emit('settle:completed', { batchId: 'STL-late', succeeded: 1, failed: 0, skipped: 0 });
    expect(useSettlementStore.getState().phase).toBe('idle');
  });

  it('in the same session and community the run is followed as before', async () => {
    signIn('admin');
    const started = sendRegistration({
      kind: 'bulk-settle',
      request: { residences: [{ houseId: 'A1', months: ['2025-01'] }], description: 'x' },
    } as Parameters<typeof sendRegistration>[0]);
    await flush();
    pending.shift()!({ batchId: 'STL-own' });
    expect(await started).toEqual({ kind: 'started' });
    bridge.emit('settle:progress', { batchId: 'STL-own', residenceId: 'A1', monthPaid: '2025-01', status: 'settled', completed: 1, total: 1 });
    expect(useSettlementStore.getState()).toMatchObject({ phase: 'settling', batchId: 'STL-own' });
  });

  it('a month range or a payment answered, or refused, after the sign-out tells nothing', async () => {
    signIn('admin');
    const range = sendRegistration({
      kind: 'range',
      request: { residences: ['A1'], fromMonth: '2026-03', toMonth: '2026-06' },
    } as Parameters<typeof sendRegistration>[0]);
    const payment = sendRegistration({
      kind: 'payment',
      request: { houseId: 'A1', amountCents: 100, monthPaid: '2026-03' },
    } as Parameters<typeof sendRegistration>[0]);
    await flush();
    nextPersonSitsDown();
    pending.shift()!({ total: 4, succeeded: 4, failed: 0, skipped: 0, items: [] });
    failures[1](refusal('validation', 'payment amount must be greater than zero', 'amountCents'));
    expect(await range).toEqual({ kind: 'left' });
    expect(await payment).toEqual({ kind: 'left' });
  });

  it('a refusal in the session that made the call reaches the caller', async () => {
    signIn('admin');
    const job = followJob(() => held());
    await flush();
    failures.shift()!(refusal('validation', 'no', 'x'));
    await expect(job.answer).rejects.toMatchObject({ text: 'no' });
  });

  it('what an answer did is told with the owner noted before the call, even once the job is left; a refusal tells nothing', async () => {
    signIn('admin');
    const starter = currentJobOwner();
    const told: [unknown, JobOwner | null][] = [];
    const onAnswer = (answer: unknown, owner: JobOwner | null) => told.push([answer, owner]);
    const answered = followJob(() => held(), { onAnswer });
    const refused = followJob(() => held(), { onAnswer });
    await flush();
    nextPersonSitsDown();
    pending.shift()!({ written: 3 });
    failures[1](refusal('internal', 'import: write failed'));
    expect(await answered.answer).toEqual({ kind: 'left' });
    expect(await refused.answer).toEqual({ kind: 'left' });
    expect(told).toEqual([[{ written: 3 }, starter]]);
    expect(starter).toMatchObject({ community: 'tenant-a' });
    expect(currentJobOwner()).not.toEqual(starter);
  });

  it('a communication batch answered after the sign-out leaves the store idle', async () => {
    signIn('treasurer');
    const sent = useCommunicationStore.getState().send(3, () => held() as Promise<{ batchId: string; total: number }>);
    expect(useCommunicationStore.getState().phase).toBe('starting');
    await flush();
    nextPersonSitsDown();
    pending.shift()!({ batchId: 'COMM-late', total: 3 });
    expect(await sent).toEqual({ kind: 'left' });
    expect(useCommunicationStore.getState().phase).toBe('idle');
    bridge.emit('communication:progress', { batchId: 'COMM-late', status: 'sending', sent: 1, failed: 0, total: 3 });
    expect(useCommunicationStore.getState().phase).toBe('idle');
  });

  it('a report cancelled before its answer is cancelled by its own session only', async () => {
    signIn('treasurer');
    const generating = useCollectionReportStore.getState().generate({ startMonth: 1, startYear: 2026, endMonth: 6, endYear: 2026 });
    await flush();
    await useCollectionReportStore.getState().cancel();
    pending.shift()!({ generationId: 'REP-own' });
    await generating;
    await flush();
    expect(bridge.calls.filter((c) => c.method === 'CancelGeneration').map((c) => c.args[0])).toMatchObject([
      { generationId: 'REP-own' },
    ]);

    const again = useCollectionReportStore.getState().generate({ startMonth: 1, startYear: 2026, endMonth: 6, endYear: 2026 });
    await flush();
    await useCollectionReportStore.getState().cancel();
    nextPersonSitsDown();
    pending.shift()!({ generationId: 'REP-late' });
    await again;
    await flush();
    expect(bridge.calls.filter((c) => c.method === 'CancelGeneration')).toHaveLength(1);
    expect(useCollectionReportStore.getState().phase).toBe('idle');
  });
});
