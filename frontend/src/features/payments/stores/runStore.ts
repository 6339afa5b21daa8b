// The store of one kind of background registration run (bulk payments, bulk settlement):
// its counts, filled by its progress and completion events for the whole life of the
// interface and shown by the background task panel. A run is started through the store's
// `follow` (lib/followedJob.ts), which files it under the community and session that
// started it; events of a run of another community or session are ignored (the job guard),
// and a switch of community or a sign-out resets the store. A completed run changed the
// community's payments, which the payment screens are told.

import { create } from 'zustand';
import { onEvent } from '../../../lib/bridge';
import { followJob, type FollowedJob, type JobAnswer } from '../../../lib/followedJob';
import { acceptJobEvent } from '../../../lib/jobGuard';
import { emptyJobProgress, jobCompletedFields, jobProgressFields, type JobProgress } from '../../../lib/jobProgress';
import { registerJobStore } from '../../../lib/jobStores';
import { noteLedgerChanged } from '../../../stores/ledgerChanges';

type ProgressEvent = Parameters<typeof jobProgressFields>[0];
type CompletedEvent = Parameters<typeof jobCompletedFields>[0] & { batchId?: string };

export interface RunState<Phase extends string, Progress, Completed> extends JobProgress<Phase> {
  setProgress: (event: Progress) => void;
  setCompleted: (event: Completed) => void;
  reset: () => void;
  /**
   * Makes the call that starts a run and follows the run it names. "left" when the session
   * or community that made the call no longer holds the window, or the store was reset.
   */
  follow: <A extends { batchId: string }>(call: () => Promise<A>) => Promise<JobAnswer<A>>;
}

export interface RunStoreConfig<Running extends string> {
  /** The name the task panel reads the run by. */
  name: string;
  /** The phase while the run goes on ("registering", "settling"). */
  running: Running;
  progressEvent: string;
  completedEvent: string;
}

export function createRunStore<Running extends string, Progress extends ProgressEvent, Completed extends CompletedEvent>(
  config: RunStoreConfig<Running>,
) {
  type Phase = 'idle' | Running | 'completed';
  /** The run the store follows, from the call that starts it on. */
  let current: FollowedJob<{ batchId: string }> | null = null;
  const store = create<RunState<Phase, Progress, Completed>>()((set) => ({
    ...emptyJobProgress<Phase>('idle'),
    setProgress: (event) => set({ phase: config.running, ...jobProgressFields(event) }),
    setCompleted: (event) => set({ phase: 'completed', ...jobCompletedFields(event) }),
    reset: () => {
      current?.leave();
      current = null;
      set(emptyJobProgress<Phase>('idle'));
    },
    follow: async <A extends { batchId: string }>(call: () => Promise<A>) => {
      current?.leave();
      const job = followJob(call, { idOf: (answer) => answer.batchId });
      current = job;
      return job.answer;
    },
  }));

  const handleProgress = (payload: unknown): void => {
    const event = payload as Progress | null;
    if (!event || typeof event !== 'object' || !acceptJobEvent(event.batchId)) return;
    store.getState().setProgress(event);
  };

  const handleCompleted = (payload: unknown): void => {
    const event = payload as Completed | null;
    if (!event || typeof event !== 'object' || !acceptJobEvent(event.batchId)) return;
    store.getState().setCompleted(event);
    noteLedgerChanged();
  };

  registerJobStore({
    name: config.name,
    kind: 'task',
    reset: () => store.getState().reset(),
    listen: () => {
      onEvent(config.progressEvent, handleProgress);
      onEvent(config.completedEvent, handleCompleted);
    },
    running: () => store.getState().phase === config.running,
    source: store,
  });
  return { store, handleProgress, handleCompleted };
}
