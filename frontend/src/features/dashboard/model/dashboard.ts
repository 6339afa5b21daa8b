// The dashboard's view of the indicators (amounts in dollars), the state of each house's
// delinquency notice and the trend chart's axis.

import type { DelinquencyNoticeAnswer } from '../../../lib/calls/dashboard';
import { SHORT_MONTHS } from '../../../lib/months';

export const BRAND = '#224a39';
export const AMBER = 'oklch(0.65 0.18 75)';
// The "Con mora" share: a grey that stands out from the white card (about 4.8:1).
export const DELINQUENT_SHARE = '#6b7280';

export interface Debtor {
  houseId: string;
  ownerName: string;
  monthlyFee: number;
  totalDebt: number;
}

export interface DashboardData {
  monthlyCollection: number;
  totalOutstanding: number;
  healthIndex: number;
  topDelinquent: Debtor[];
  historicalTrend: { month: string; total: number }[];
}

export type NoticeState = 'sending' | 'sent' | 'unconfirmed' | 'error';

/** Whether the house's notice may be sent (again). */
export const noticeOffered = (state: NoticeState | undefined): boolean =>
  state !== 'sending' && state !== 'sent' && state !== 'unconfirmed';

/** What a notice run's answer means for one house: its new state and the toast that says so. */
export function noticeOutcome(
  houseId: string,
  answer: DelinquencyNoticeAnswer,
): { state: NoticeState; tone: 'success' | 'warning' | 'error'; text: string } {
  if (answer.notified > 0) {
    return { state: 'sent', tone: 'success', text: `Aviso de morosidad enviado a la casa ${houseId}` };
  }
  if ((answer.unconfirmed ?? 0) > 0) {
    // Handed to the queue without its answer: the owner may have it, so it is not offered again.
    return {
      state: 'unconfirmed',
      tone: 'warning',
      text: `No se pudo confirmar si el aviso de morosidad llegó a la casa ${houseId}; no se volverá a enviar.`,
    };
  }
  return {
    state: 'error',
    tone: 'error',
    text: answer.reason
      ? `No se envió el aviso de morosidad a la casa ${houseId}: ${answer.reason}.`
      : `No se envió el aviso de morosidad a la casa ${houseId}.`,
  };
}

/** The health donut's two shares. */
export const healthShares = (healthIndex: number) => [
  { name: 'Sin mora', value: healthIndex, color: BRAND },
  { name: 'Con mora', value: Math.max(0, 100 - healthIndex), color: DELINQUENT_SHARE },
];

const wholeDollars = new Intl.NumberFormat('es-PA', {
  style: 'currency',
  currency: 'USD',
  currencyDisplay: 'narrowSymbol',
  maximumFractionDigits: 0,
});

/** The trend axis's amounts: whole dollars with "$", like every other amount ("$1,200"). */
export function axisDollars(value: number): string {
  return wholeDollars.format(value);
}

/** The trend's month label: the short Spanish month name of a "YYYY-MM" key ("Mar"). */
export function trendMonthLabel(month: string): string {
  const index = Number(month.slice(5, 7)) - 1;
  return SHORT_MONTHS[index] ?? month;
}

/**
 * Room for the widest axis label, so that none is cut at the chart's left edge: the axis's
 * top tick lies a little above the largest total, so the width is taken for half as much again.
 */
export function axisWidth(totals: number[]): number {
  const top = Math.max(0, ...totals) * 1.5;
  return Math.max(48, axisDollars(top).length * 8 + 16);
}
