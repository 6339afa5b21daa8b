// communicationStore: the communication batch being sent, shared by the communications
// page and the background task panel. A batch is started through `send`, which follows it
// (lib/followedJob.ts): it is filed under the community and session that started it, and an
// answer or refusal arriving after a sign-out or a switch of community changes nothing. Its
// listener follows "communication:progress" for the whole life of the interface; records of
// a batch of another community or session are ignored (the job guard), and a switch of
// community or a sign-out resets the store.

import { create } from 'zustand';
import { CommunicationController, COMMUNICATION_PROGRESS_EVENT, type SendError, type SendProgress } from '../lib/calls/communication';
import { onEvent } from '../lib/bridge';
import { followJob, type FollowedJob, type JobAnswer } from '../lib/followedJob';
import { acceptJobEvent } from '../lib/jobGuard';
import { registerJobStore } from '../lib/jobStores';

export type CommunicationPhase = 'idle' | 'starting' | 'accepted' | 'sending' | 'completed' | 'failed' | 'aborted';

export interface CommunicationState {
  phase: CommunicationPhase;
  batchId: string | null;
  sent: number;
  failed: number;
  /** Messages whose queue answer was lost: they may or may not have been delivered. */
  unconfirmed: number;
  total: number;
  errors: SendError[];

  startSending: (total: number) => void;
  /**
   * Starts a batch of `total` recipients with `call` (SendCommunication): "starting", then
   * "accepted" with the answered batch, or "failed" when the call is refused (the refusal
   * is passed on). "left" when the store was reset or the session or community that made
   * the call no longer holds the window; nothing changes then.
   */
  send: (total: number, call: () => Promise<SendAccepted>) => Promise<JobAnswer<SendAccepted>>;
  acceptBatch: (batchId: string, total: number) => void;
  setProgress: (record: SendProgress) => void;
  setCompleted: (sent: number, failed: number, errors?: SendError[], unconfirmed?: number) => void;
  setFailed: () => void;
  /** Enters "aborted", with the batch's figures when they are known. */
  setAborted: (figures?: { sent: number; failed: number; errors?: SendError[]; unconfirmed?: number }) => void;
  reset: () => void;
  /**
   * Without a batch: reset. Otherwise AbortSend, then "aborted" when it succeeds, with the
   * figures of what already reached the queue (GetSendProgress) when they can be read.
   */
  cancel: () => Promise<void>;
}

const initial = { phase: 'idle' as CommunicationPhase, batchId: null, sent: 0, failed: 0, unconfirmed: 0, total: 0, errors: [] };

/** The phases in which a batch is starting or running. */
export function isCommunicationRunning(phase: CommunicationPhase): boolean {
  return phase === 'starting' || phase === 'accepted' || phase === 'sending';
}

type SendAccepted = { batchId: string; total: number };

/** The batch the store follows, from the call that starts it on. */
let current: FollowedJob<SendAccepted> | null = null;

export const useCommunicationStore = create<CommunicationState>()((set, get) => ({
  ...initial,
  startSending: (total) => set({ ...initial, phase: 'starting', total }),
  send: async (total, call) => {
    current?.leave();
    get().startSending(total);
    const job = followJob(call, { idOf: (answer) => answer.batchId });
    current = job;
    let got: JobAnswer<SendAccepted>;
    try {
      got = await job.answer;
    } catch (err) {
      if (current === job) get().setFailed();
      throw err;
    }
    if (got.kind === 'answered' && current === job && get().phase === 'starting') {
      get().acceptBatch(got.answer.batchId, got.answer.total);
    }
    return got;
  },
  acceptBatch: (batchId, total) =>
    set({ phase: 'accepted', batchId, total, sent: 0, failed: 0, unconfirmed: 0, errors: [] }),
  setProgress: (record) =>
    set((s) => ({
      phase: 'sending',
      sent: record.sent,
      failed: record.failed,
      unconfirmed: record.unconfirmed ?? 0,
      total: record.total,
      errors: record.errors ?? s.errors,
    })),
  setCompleted: (sent, failed, errors, unconfirmed) =>
    set((s) => ({ phase: 'completed', sent, failed, unconfirmed: unconfirmed ?? 0, errors: errors ?? s.errors })),
  setFailed: () => set({ phase: 'failed' }),
  setAborted: (figures) =>
    set((s) =>
      figures
        ? {
            phase: 'aborted',
            sent: figures.sent,
            failed: figures.failed,
            unconfirmed: figures.unconfirmed ?? 0,
            errors: figures.errors ?? s.errors,
          }
        : { phase: 'aborted' },
    ),
  reset: () => {
    current?.leave();
    current = null;
    set({ ...initial });
  },
  cancel: async () => {
    const { batchId } = get();
    if (!batchId) {
      get().reset();
      return;
    }
    try {
      await CommunicationController.AbortSend({ batchId });
    } catch (err) {
      console.error('Failed to abort communication:', err);
      return;
    }
    // Messages already handed to the queue were sent: the summary counts them,
    // though no progress record may have reported them yet.
    let figures: { sent: number; failed: number; unconfirmed: number } | undefined;
    try {
      const p = await CommunicationController.GetSendProgress({ batchId });
      if (get().batchId === batchId) figures = { sent: p.sent ?? 0, failed: p.failed ?? 0, unconfirmed: p.unconfirmed ?? 0 };
    } catch {
      // The figures stay those of the last progress record.
    }
    const now = get();
    if (now.batchId !== batchId) return;
    // A figure already newer (the "aborted" record) is never lowered.
    const done = (f: { sent: number; failed: number; unconfirmed: number }) => f.sent + f.failed + f.unconfirmed;
    get().setAborted(figures && done(figures) >= done(now) ? figures : undefined);
  },
}));

/** What the listener does with one "communication:progress" record. */
export function handleCommunicationProgress(payload: unknown): void {
  const record = payload as Partial<SendProgress> | null;
  if (!record || typeof record !== 'object' || !record.status) return;
  if (!acceptJobEvent(record.batchId)) return;
  const store = useCommunicationStore.getState();
  switch (record.status) {
    case 'accepted':
      // The answer of the call may already have moved the batch on.
      if (store.batchId !== record.batchId || store.phase === 'starting') {
        store.acceptBatch(record.batchId ?? '', record.total ?? 0);
      }
      break;
    case 'sending':
      store.setProgress(record as SendProgress);
      break;
    case 'completed':
      store.setCompleted(record.sent ?? 0, record.failed ?? 0, record.errors, record.unconfirmed ?? 0);
      break;
    case 'failed':
      store.setFailed();
      break;
    case 'aborted':
      store.setAborted({
        sent: record.sent ?? 0,
        failed: record.failed ?? 0,
        errors: record.errors,
        unconfirmed: record.unconfirmed ?? 0,
      });
      break;
  }
}

registerJobStore({
  name: 'communication',
  kind: 'task',
  reset: () => useCommunicationStore.getState().reset(),
  listen: () => onEvent(COMMUNICATION_PROGRESS_EVENT, handleCommunicationProgress),
  running: () => isCommunicationRunning(useCommunicationStore.getState().phase),
  source: {
    getState: useCommunicationStore.getState,
    subscribe: useCommunicationStore.subscribe,
    cancel: () => useCommunicationStore.getState().cancel(),
  },
});
