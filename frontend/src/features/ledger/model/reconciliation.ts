// The bank reconciliation of a range of whole months against the closing balance of the
// bank statement. Amounts stay in whole cents.

import type { ReconciliationRequest, ReconciliationResponse } from '../../../lib/calls/finance';
import { daysInMonth, monthKey, type MonthValue } from '../../../lib/months';
import type { MoneyRules } from '../../../lib/money';

/** The result as the back end answers it: every figure in cents. */
export type Reconciliation = ReconciliationResponse;

/** The bank's closing balance: it may be below zero, and an empty field is 0. */
export const BANK_BALANCE_RULES: MoneyRules = { required: false, allowNegative: true };

/** The request of a month range: the 1st of the first month to the last day of the last. */
export function reconciliationRequest(
  start: MonthValue,
  end: MonthValue,
  bankBalanceCents: number,
  includeCharges: boolean,
): ReconciliationRequest {
  const lastDay = String(daysInMonth(end.year, end.month)).padStart(2, '0');
  return {
    startDate: `${monthKey(start)}-01`,
    endDate: `${monthKey(end)}-${lastDay}`,
    bankBalanceCents,
    includeCharges,
  };
}
