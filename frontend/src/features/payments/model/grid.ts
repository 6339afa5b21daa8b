// The "General" grid's rules: which houses pass the page's filter, the word and name of each
// month cell, and how the keys move the focus between the cells.

import type { ResidenceAnnualStatus } from '../../../components/residence-filter';
import { compareHouseIDs, foldText } from '../../../lib/houses';
import { MONTH_NAMES } from '../../../lib/months';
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

/** A month cell's accessible name: "Casa A1, enero 2026, Pagado". */
export function cellLabel(houseId: string, year: number, month: number, state: CellState): string {
  return `Casa ${houseId}, ${MONTH_NAMES[month]} ${year}, ${state}`;
}

/** A place in the grid: row 0 is the header row, column 0 the house. */
export interface GridPosition {
  row: number;
  col: number;
}

/** The keys that move inside the grid, and whether Control (or Command) is held. */
export interface GridKey {
  key: string;
  ctrl: boolean;
}

/**
 * Where a key moves the focus in a grid of `rows` rows by `cols` columns: the arrows one cell
 * (stopping at the edges), Home and End to the row's first and last cell, and with Control to
 * the grid's first and last cell. Answers null for a key that does not move.
 */
export function movedPosition(from: GridPosition, { key, ctrl }: GridKey, rows: number, cols: number): GridPosition | null {
  const lastRow = Math.max(0, rows - 1);
  const lastCol = Math.max(0, cols - 1);
  switch (key) {
    case 'ArrowRight':
      return { row: from.row, col: Math.min(lastCol, from.col + 1) };
    case 'ArrowLeft':
      return { row: from.row, col: Math.max(0, from.col - 1) };
    case 'ArrowDown':
      return { row: Math.min(lastRow, from.row + 1), col: from.col };
    case 'ArrowUp':
      return { row: Math.max(0, from.row - 1), col: from.col };
    case 'Home':
      return ctrl ? { row: 0, col: 0 } : { row: from.row, col: 0 };
    case 'End':
      return ctrl ? { row: lastRow, col: lastCol } : { row: from.row, col: lastCol };
    default:
      return null;
  }
}

/** A place kept inside a grid that has changed size (a new page, a new filter). */
export function clampedPosition(at: GridPosition, rows: number, cols: number): GridPosition {
  return { row: Math.min(Math.max(0, rows - 1), at.row), col: Math.min(Math.max(0, cols - 1), at.col) };
}
