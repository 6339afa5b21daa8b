// settlementStore: the bulk settlement run of the active community, followed through
// "settle:progress" and "settle:completed" for the whole life of the interface. The
// registration dialog reports its completion; the task panel shows its progress. Events of
// a run started in another community are ignored (the job guard).

import { create } from 'zustand';
import { onEvent } from '../../../lib/bridge';
import { acceptJobEvent } from '../../../lib/jobGuard';
import { registerJobStore } from '../../../lib/jobStores';
import {
  SETTLE_COMPLETED_EVENT,
  SETTLE_PROGRESS_EVENT,
  type SettleCompletedEvent,
  type SettleProgressEvent,
} from '../../../lib/calls/settlement';
import { noteLedgerChanged } from '../../../stores/ledgerChanges';
import { emptyJobProgress, jobCompletedFields, jobProgressFields, type JobProgress } from '../../../lib/jobProgress';

export type SettlementPhase = 'idle' | 'settling' | 'completed';

export interface SettlementState extends JobProgress<SettlementPhase> {
  setProgress: (event: SettleProgressEvent) => void;
  setCompleted: (event: SettleCompletedEvent) => void;
  reset: () => void;
}

export const useSettlementStore = create<SettlementState>()((set) => ({
  ...emptyJobProgress<SettlementPhase>('idle'),
  setProgress: (event) => set({ phase: 'settling', ...jobProgressFields(event) }),
  setCompleted: (event) => set({ phase: 'completed', ...jobCompletedFields(event) }),
  reset: () => set(emptyJobProgress<SettlementPhase>('idle')),
}));

export function handleSettleProgress(payload: unknown): void {
  const event = payload as SettleProgressEvent | null;
  if (!event || typeof event !== 'object' || !acceptJobEvent(event.batchId)) return;
  useSettlementStore.getState().setProgress(event);
}

export function handleSettleCompleted(payload: unknown): void {
  const event = payload as SettleCompletedEvent | null;
  if (!event || typeof event !== 'object' || !acceptJobEvent(event.batchId)) return;
  useSettlementStore.getState().setCompleted(event);
  noteLedgerChanged();
}

registerJobStore({
  name: 'settlement',
  kind: 'task',
  reset: () => useSettlementStore.getState().reset(),
  listen: () => {
    onEvent(SETTLE_PROGRESS_EVENT, handleSettleProgress);
    onEvent(SETTLE_COMPLETED_EVENT, handleSettleCompleted);
  },
  running: () => useSettlementStore.getState().phase === 'settling',
  source: useSettlementStore,
});
