// The "General" grid's rules: which houses pass the page's filter, and the word of each
// month cell.

import type { ResidenceAnnualStatus } from '../../../components/residence-filter';
import { compareHouseIDs, foldText } from '../../../lib/houses';
import { currentMonth } from '../../../lib/today';

export type CellState = 'Pagado' | 'Próximo mes' | 'Moroso';

export function monthKeyOf(year: number, month: number): string {
  return `${String(year).padStart(4, '0')}-${String(month + 1).padStart(2, '0')}`;
}

/** "Pagado" when paid; "Próximo mes" when the month begins after the program's current one; else "Moroso". */
export function cellState(entry: ResidenceAnnualStatus, year: number, month: number, now: Date = new Date()): CellState {
  if ((entry.paidMonths ?? []).includes(monthKeyOf(year, month))) return 'Pagado';
  const current = currentMonth(now);
  return year * 12 + month > current.year * 12 + current.month ? 'Próximo mes' : 'Moroso';
}

export interface GridFilter {
  searchQuery: string;
  showDelinquentOnly: boolean;
  /** "all" or "01" to "12". */
  delinquentMonth: string;
}

/** The overview's houses that pass the search and the delinquency choice, in house order. */
export function gridRows(entries: ResidenceAnnualStatus[], year: number, filter: GridFilter): ResidenceAnnualStatus[] {
  const q = foldText(filter.searchQuery.trim());
  const kept = entries.filter((e) => {
    if (q && !foldText(e.houseId).includes(q) && !foldText(e.ownerName ?? '').includes(q)) return false;
    if (!filter.showDelinquentOnly) return true;
    if (filter.delinquentMonth === 'all') return e.isDelinquent;
    return !(e.paidMonths ?? []).includes(`${String(year).padStart(4, '0')}-${filter.delinquentMonth}`);
  });
  return kept.sort((a, b) => compareHouseIDs(a.houseId, b.houseId));
}
