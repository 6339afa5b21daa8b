// bulkPaymentStore: the bulk payment run of the active community, followed through
// "payment:progress" and "payment:completed" for the whole life of the interface and
// shown by the background task panel. Events of a run started in another community are
// ignored (the job guard); a switch of community resets the store.

import { create } from 'zustand';
import { onEvent } from '../../../lib/bridge';
import { acceptJobEvent } from '../../../lib/jobGuard';
import { registerJobStore } from '../../../lib/jobStores';
import {
  PAYMENT_COMPLETED_EVENT,
  PAYMENT_PROGRESS_EVENT,
  type PaymentCompletedEvent,
  type PaymentProgressEvent,
} from '../../../lib/calls/payment';
import { noteLedgerChanged } from '../../../stores/ledgerChanges';
import { emptyJobProgress, jobCompletedFields, jobProgressFields, type JobProgress } from '../../../lib/jobProgress';

export type BulkPaymentPhase = 'idle' | 'registering' | 'completed';

export interface BulkPaymentState extends JobProgress<BulkPaymentPhase> {
  setProgress: (event: PaymentProgressEvent) => void;
  setCompleted: (event: PaymentCompletedEvent) => void;
  reset: () => void;
}

export const useBulkPaymentStore = create<BulkPaymentState>()((set) => ({
  ...emptyJobProgress<BulkPaymentPhase>('idle'),
  setProgress: (event) => set({ phase: 'registering', ...jobProgressFields(event) }),
  setCompleted: (event) => set({ phase: 'completed', ...jobCompletedFields(event) }),
  reset: () => set(emptyJobProgress<BulkPaymentPhase>('idle')),
}));

export function handlePaymentProgress(payload: unknown): void {
  const event = payload as PaymentProgressEvent | null;
  if (!event || typeof event !== 'object' || !acceptJobEvent(event.batchId)) return;
  useBulkPaymentStore.getState().setProgress(event);
}

export function handlePaymentCompleted(payload: unknown): void {
  const event = payload as PaymentCompletedEvent | null;
  if (!event || typeof event !== 'object' || !acceptJobEvent(event.batchId)) return;
  useBulkPaymentStore.getState().setCompleted(event);
  noteLedgerChanged();
}

registerJobStore({
  name: 'bulkPayment',
  kind: 'task',
  reset: () => useBulkPaymentStore.getState().reset(),
  listen: () => {
    onEvent(PAYMENT_PROGRESS_EVENT, handlePaymentProgress);
    onEvent(PAYMENT_COMPLETED_EVENT, handlePaymentCompleted);
  },
  running: () => useBulkPaymentStore.getState().phase === 'registering',
  source: useBulkPaymentStore,
});
