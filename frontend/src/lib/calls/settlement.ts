// SettlementController: settling (condoning) months of several houses in the background.

import { boundObject } from './define';

export interface BulkSettleResidence {
  houseId: string;
  months: string[];
}

/** "settle:progress" */
export interface SettleProgressEvent {
  batchId: string;
  residenceId: string;
  monthPaid: string;
  status: string;
  error?: string;
  completed: number;
  total: number;
}

/** "settle:completed" */
export interface SettleCompletedEvent {
  batchId: string;
  succeeded: number;
  failed: number;
  skipped: number;
  errors?: string[];
}

export const SETTLE_PROGRESS_EVENT = 'settle:progress';
export const SETTLE_COMPLETED_EVENT = 'settle:completed';

const bound = boundObject('SettlementController');

export const SettlementController = {
  BulkSettle: bound.signedIn<{ residences: BulkSettleResidence[]; description: string }, { batchId: string }>(
    'BulkSettle',
  ),
};
