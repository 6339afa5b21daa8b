// The summary of a month range: the chosen houses with their fees, the months and the
// suggested total, in whole cents.

import type { Residence } from '../../../components/residence-filter';
import { monthSpan } from './registration';

export interface RangeSummaryRow {
  houseId: string;
  feeCents: number;
  subtotalCents: number;
}

export interface RangeSummaryFigures {
  months: number;
  rows: RangeSummaryRow[];
  totalCents: number;
}

/** The figures of the range for the chosen houses, or null when there is nothing to sum. */
export function rangeSummary(residences: Residence[], houses: string[], fromMonth: string, toMonth: string): RangeSummaryFigures | null {
  const months = monthSpan(fromMonth, toMonth);
  const chosen = new Set(houses);
  const rows = residences
    .filter((r) => chosen.has(r.houseId))
    .map((r) => ({ houseId: r.houseId, feeCents: r.monthlyFee, subtotalCents: r.monthlyFee * months }));
  if (rows.length === 0 || months <= 0) return null;
  return { months, rows, totalCents: rows.reduce((sum, r) => sum + r.subtotalCents, 0) };
}
