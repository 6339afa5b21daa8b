// The bank reconciliation of a range of whole months against the closing balance of the
// bank statement. Amounts stay in whole cents.

import type { ReconciliationRequest, ReconciliationResponse } from '../../../lib/calls/finance';
import { daysInMonth, monthKey, type MonthValue } from '../../../lib/months';
import { toCents } from './transactions';

/** The result as the back end answers it: every figure in cents. */
export type Reconciliation = ReconciliationResponse;

/** The request of a month range: the 1st of the first month to the last day of the last. */
export function reconciliationRequest(
  start: MonthValue,
  end: MonthValue,
  bankBalance: number,
  includeCharges: boolean,
): ReconciliationRequest {
  const lastDay = String(daysInMonth(end.year, end.month)).padStart(2, '0');
  return {
    startDate: `${monthKey(start)}-01`,
    endDate: `${monthKey(end)}-${lastDay}`,
    bankBalanceCents: toCents(bankBalance),
    includeCharges,
  };
}
