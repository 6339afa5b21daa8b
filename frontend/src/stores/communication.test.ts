import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handleCommunicationProgress, useCommunicationStore } from './communication';
import { useAuthStore } from './auth';
import { installFakeBridge } from '../test/fakeBridge';
import { signIn, signOutStore } from '../test/auth';

describe('communicationStore', () => {
  beforeEach(() => signIn('admin'));
  afterEach(() => {
    useCommunicationStore.getState().reset();
    signOutStore();
  });

  it('follows a batch of the active community from accepted to completed', () => {
    const store = useCommunicationStore.getState();
    store.startSending(3);
    expect(useCommunicationStore.getState()).toMatchObject({ phase: 'starting', total: 3 });
    handleCommunicationProgress({ batchId: 'COMM-1', status: 'accepted', sent: 0, failed: 0, total: 3 });
    handleCommunicationProgress({ batchId: 'COMM-1', sent: 9 });
    handleCommunicationProgress({
      batchId: 'COMM-1',
      status: 'sending',
      sent: 1,
      failed: 1,
      total: 3,
      errors: [{ index: 2, houseId: 'C', error: 'no contact email for residence' }],
    });
    expect(useCommunicationStore.getState()).toMatchObject({ phase: 'sending', sent: 1, failed: 1, batchId: 'COMM-1' });
    handleCommunicationProgress({ batchId: 'COMM-1', status: 'completed', sent: 2, failed: 1, total: 3 });
    const s = useCommunicationStore.getState();
    expect(s.phase).toBe('completed');
    expect(s.errors).toHaveLength(1);
  });

  it('ignores records of a batch started in another community', () => {
    handleCommunicationProgress({ batchId: 'COMM-A', status: 'accepted', total: 2, sent: 0, failed: 0 });
    useAuthStore.setState({ activeTenantId: 'tenant-b' });
    useCommunicationStore.getState().reset();
    handleCommunicationProgress({ batchId: 'COMM-A', status: 'sending', total: 2, sent: 1, failed: 0 });
    expect(useCommunicationStore.getState().phase).toBe('idle');
  });

  it('cancel aborts the batch and enters aborted; a failure only reaches the console', async () => {
    let refuse = false;
    const bridge = installFakeBridge({
      'CommunicationController.AbortSend': () => {
        if (refuse) throw 'boom';
        return { success: true };
      },
    });
    useCommunicationStore.getState().acceptBatch('COMM-9', 4);
    await useCommunicationStore.getState().cancel();
    expect(useCommunicationStore.getState().phase).toBe('aborted');
    expect(bridge.calls[0].args).toEqual([{ batchId: 'COMM-9', token: 'id-token' }]);

    refuse = true;
    useCommunicationStore.getState().acceptBatch('COMM-10', 4);
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await useCommunicationStore.getState().cancel();
    expect(useCommunicationStore.getState().phase).toBe('accepted');
    expect(log).toHaveBeenCalledWith('Failed to abort communication:', 'boom');
    log.mockRestore();

    useCommunicationStore.getState().reset();
    await useCommunicationStore.getState().cancel();
    expect(bridge.calls.filter((c) => c.method === 'AbortSend')).toHaveLength(2);
  });

  it('an aborted batch keeps the figures of what already reached the queue', async () => {
    const cases = [
      {
        name: 'the aborted record',
        run: async () => {
          handleCommunicationProgress({ batchId: 'COMM-5', status: 'aborted', sent: 3, failed: 1, unconfirmed: 2, total: 9 });
        },
        want: { sent: 3, failed: 1, unconfirmed: 2 },
      },
      {
        name: 'cancel, before any progress record',
        run: async () => {
          installFakeBridge({
            'CommunicationController.AbortSend': () => ({ success: true }),
            'CommunicationController.GetSendProgress': () => ({
              batchId: 'COMM-5',
              sent: 4,
              failed: 0,
              unconfirmed: 3,
              completed: false,
            }),
          });
          await useCommunicationStore.getState().cancel();
        },
        want: { sent: 4, failed: 0, unconfirmed: 3 },
      },
      {
        name: 'cancel when the figures cannot be read',
        run: async () => {
          installFakeBridge({ 'CommunicationController.AbortSend': () => ({ success: true }) });
          handleCommunicationProgress({ batchId: 'COMM-5', status: 'sending', sent: 2, failed: 0, total: 9 });
          await useCommunicationStore.getState().cancel();
        },
        want: { sent: 2, failed: 0 },
      },
    ];
    for (const c of cases) {
      useCommunicationStore.getState().reset();
      useCommunicationStore.getState().acceptBatch('COMM-5', 9);
      await c.run();
      expect(useCommunicationStore.getState(), c.name).toMatchObject({ phase: 'aborted', ...c.want });
    }
  });
});
