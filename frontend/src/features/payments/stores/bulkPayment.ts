// bulkPaymentStore: the bulk payment run of the active community, followed through
// "payment:progress" and "payment:completed" (see runStore.ts).

import {
  PAYMENT_COMPLETED_EVENT,
  PAYMENT_PROGRESS_EVENT,
  type PaymentCompletedEvent,
  type PaymentProgressEvent,
} from '../../../lib/calls/payment';
import { createRunStore, type RunState } from './runStore';

export type BulkPaymentPhase = 'idle' | 'registering' | 'completed';
export type BulkPaymentState = RunState<BulkPaymentPhase, PaymentProgressEvent, PaymentCompletedEvent>;

const run = createRunStore<'registering', PaymentProgressEvent, PaymentCompletedEvent>({
  name: 'bulkPayment',
  running: 'registering',
  progressEvent: PAYMENT_PROGRESS_EVENT,
  completedEvent: PAYMENT_COMPLETED_EVENT,
});

export const useBulkPaymentStore = run.store;
export const handlePaymentProgress = run.handleProgress;
export const handlePaymentCompleted = run.handleCompleted;
