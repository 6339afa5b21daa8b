// The bank reconciliation of a range of whole months against the closing balance of the
// bank statement. Amounts stay in whole cents.

import type { ReconciliationRequest, ReconciliationResponse } from '../../../lib/calls/finance';
import { daysInMonth, monthKey, type MonthValue } from '../../../lib/months';
import type { MoneyRules } from '../../../lib/money';
import { refusalCode, refusalField } from '../../../lib/refusal';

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

export const MSG_MONTHS_MISSING = 'Selecciona el mes y año de inicio y fin para la conciliación.';
export const MSG_PERIOD_BACKWARDS = 'El mes final no puede ser anterior al mes inicial.';
export const MSG_RECONCILE_FAILED = 'No se pudo calcular el cuadre.';

/** True when the last month of the range comes before the first. */
export function periodBackwards(start: MonthValue, end: MonthValue): boolean {
  return end.year * 12 + end.month < start.year * 12 + start.month;
}

/** The request keys of the range's two ends. */
const PERIOD_FIELDS = new Set(['startDate', 'endDate']);

/**
 * Where a refused reconciliation shows, and what it says: the back end's refusal of the
 * range's ends (the form sends whole, well-formed months, so only their order can be at
 * fault) goes under the last month; anything else (an outage, the store) is the tab's own
 * fixed text.
 */
export function reconcileFailure(reason: unknown): { period: string } | { general: string } {
  if (refusalCode(reason) === 'validation' && PERIOD_FIELDS.has(refusalField(reason))) {
    return { period: MSG_PERIOD_BACKWARDS };
  }
  return { general: MSG_RECONCILE_FAILED };
}
