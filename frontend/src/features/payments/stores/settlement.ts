// settlementStore: the bulk settlement run of the active community, followed through
// "settle:progress" and "settle:completed" (see runStore.ts). The registration dialog
// reports its completion; the task panel shows its progress.

import {
  SETTLE_COMPLETED_EVENT,
  SETTLE_PROGRESS_EVENT,
  type SettleCompletedEvent,
  type SettleProgressEvent,
} from '../../../lib/calls/settlement';
import { createRunStore, type RunState } from './runStore';

export type SettlementPhase = 'idle' | 'settling' | 'completed';
export type SettlementState = RunState<SettlementPhase, SettleProgressEvent, SettleCompletedEvent>;

const run = createRunStore<'settling', SettleProgressEvent, SettleCompletedEvent>({
  name: 'settlement',
  running: 'settling',
  progressEvent: SETTLE_PROGRESS_EVENT,
  completedEvent: SETTLE_COMPLETED_EVENT,
});

export const useSettlementStore = run.store;
export const handleSettleProgress = run.handleProgress;
export const handleSettleCompleted = run.handleCompleted;
