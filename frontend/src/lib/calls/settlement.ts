// SettlementController: settling (condoning) months of several houses in the background.

import { boundObject } from './define';
import type { PaymentCompletedEvent, PaymentProgressEvent } from './payment';

export interface BulkSettleResidence {
  houseId: string;
  months: string[];
}

/** "settle:progress" and "settle:completed" carry the same records as the bulk payment run's events. */
export type SettleProgressEvent = PaymentProgressEvent;
export type SettleCompletedEvent = PaymentCompletedEvent;

export const SETTLE_PROGRESS_EVENT = 'settle:progress';
export const SETTLE_COMPLETED_EVENT = 'settle:completed';

const bound = boundObject('SettlementController');

export const SettlementController = {
  BulkSettle: bound.signedIn<{ residences: BulkSettleResidence[]; description: string }, { batchId: string }>(
    'BulkSettle',
  ),
};
