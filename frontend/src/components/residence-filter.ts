// The residence filter shared by the screens that pick houses (payments, the registration
// dialog's residence picker, the communications wizard): a search over house and owner,
// and a view limited to delinquent houses drawn from the annual overview.

import { useMemo, useState } from 'react';
import type { AnnualOverview, ResidenceAnnualStatus } from '../lib/calls/payment';
import type { ResidenceRecord } from '../lib/calls/residence';
import { compareHouseIDs, foldText } from '../lib/houses';
import { currentMonth } from '../lib/today';

/** A residence as the interface holds it (from ListResidences; the fee in whole cents). */
export interface Residence {
  houseId: string;
  ownerName: string;
  contactEmail: string;
  phone: string;
  monthlyFee: number;
  status: string;
  createdBy: string;
}

/** A residence of ListResidences as the interface holds it. */
export function residenceFromRecord(r: ResidenceRecord): Residence {
  return {
    houseId: r.houseId,
    ownerName: r.ownerName,
    contactEmail: r.contactEmail ?? '',
    phone: r.phone ?? '',
    monthlyFee: r.monthlyFee ?? 0,
    status: r.status,
    createdBy: r.createdBy ?? '',
  };
}

/** "all" or a month "01" to "12". */
export type DelinquentMonth = string;

export const MONTH_KEYS = ['01', '02', '03', '04', '05', '06', '07', '08', '09', '10', '11', '12'] as const;

export { compareHouseIDs, foldText } from '../lib/houses';
// The overview's types are the answer of lib/calls/payment; the filter's users take them from here too.
export type { AnnualOverview, MonthlyDelinquency, ResidenceAnnualStatus } from '../lib/calls/payment';

/** The months of `year` that have begun at `now` (the program's calendar): all of an earlier year, up to now's month in its year. */
export function begunMonths(year: number, now: Date): string[] {
  const current = currentMonth(now);
  if (year < current.year) return [...MONTH_KEYS];
  if (year > current.year) return [];
  return MONTH_KEYS.slice(0, current.month + 1);
}

function monthKey(year: number, month: string): string {
  return `${String(year).padStart(4, '0')}-${month}`;
}

/** The begun months of `year` that the house has not paid. */
function unpaidBegunMonths(entry: ResidenceAnnualStatus, year: number, now: Date): string[] {
  const paid = new Set(entry.paidMonths ?? []);
  return begunMonths(year, now).filter((m) => !paid.has(monthKey(year, m)));
}

function matchesSearch(residence: Residence, query: string): boolean {
  const q = query.trim();
  if (!q) return true;
  const folded = foldText(q);
  return foldText(residence.houseId).includes(folded) || foldText(residence.ownerName).includes(folded);
}

function overviewIndex(annualData: AnnualOverview | null | undefined): Map<string, ResidenceAnnualStatus> | null {
  if (!annualData) return null;
  return new Map((annualData.residences ?? []).map((r) => [r.houseId, r]));
}

export interface FilterInput {
  residences: Residence[];
  annualData?: AnnualOverview | null;
  selectedYear: number;
  searchQuery: string;
  showDelinquentOnly: boolean;
  delinquentMonth: DelinquentMonth;
  /** The moment to read the program's current month at (defaults to now). */
  now?: Date;
}

/** The residences kept by the search and the delinquent view, in house order. */
export function filterResidences(input: FilterInput): Residence[] {
  const now = input.now ?? new Date();
  const index = overviewIndex(input.annualData);
  let kept = input.residences.filter((r) => matchesSearch(r, input.searchQuery));
  if (input.showDelinquentOnly && index) {
    const begun = new Set(begunMonths(input.selectedYear, now));
    kept = kept.filter((r) => {
      const entry = index.get(r.houseId);
      if (!entry) return false;
      if (input.delinquentMonth === 'all') {
        return entry.isDelinquent || unpaidBegunMonths(entry, input.selectedYear, now).length > 0;
      }
      if (!begun.has(input.delinquentMonth)) return false;
      return !(entry.paidMonths ?? []).includes(monthKey(input.selectedYear, input.delinquentMonth));
    });
  }
  return [...kept].sort((a, b) => compareHouseIDs(a.houseId, b.houseId));
}

/**
 * Per month key "01" to "12", the searched houses of the overview that have not paid that begun
 * month; under "all", those that are delinquent or miss any begun month. Empty without an
 * overview. The delinquent view's own settings do not change the counts.
 */
export function countDelinquent(
  residences: Residence[],
  annualData: AnnualOverview | null | undefined,
  selectedYear: number,
  searchQuery: string,
  now: Date = new Date(),
): Record<string, number> {
  const index = overviewIndex(annualData);
  if (!index) return {};
  const counts: Record<string, number> = { all: 0 };
  for (const m of MONTH_KEYS) counts[m] = 0;
  for (const r of residences) {
    if (!matchesSearch(r, searchQuery)) continue;
    const entry = index.get(r.houseId);
    if (!entry) continue;
    const unpaid = unpaidBegunMonths(entry, selectedYear, now);
    for (const m of unpaid) counts[m] += 1;
    if (entry.isDelinquent || unpaid.length > 0) counts.all += 1;
  }
  return counts;
}

export interface ResidenceFilter {
  searchQuery: string;
  setSearchQuery: (query: string) => void;
  showDelinquentOnly: boolean;
  setShowDelinquentOnly: (on: boolean) => void;
  delinquentMonth: DelinquentMonth;
  setDelinquentMonth: (month: DelinquentMonth) => void;
  filteredResidences: Residence[];
  delinquentCounts: Record<string, number>;
}

/** The filter's state for one screen, with the residences it keeps and the counts per month. */
export function useResidenceFilter(
  residences: Residence[],
  annualData: AnnualOverview | null | undefined,
  selectedYear: number,
): ResidenceFilter {
  const [searchQuery, setSearchQuery] = useState('');
  const [showDelinquentOnly, setShowDelinquentOnly] = useState(false);
  const [delinquentMonth, setDelinquentMonth] = useState<DelinquentMonth>('all');

  const filteredResidences = useMemo(
    () => filterResidences({ residences, annualData, selectedYear, searchQuery, showDelinquentOnly, delinquentMonth }),
    [residences, annualData, selectedYear, searchQuery, showDelinquentOnly, delinquentMonth],
  );
  const delinquentCounts = useMemo(
    () => countDelinquent(residences, annualData, selectedYear, searchQuery),
    [residences, annualData, selectedYear, searchQuery],
  );

  return {
    searchQuery,
    setSearchQuery,
    showDelinquentOnly,
    setShowDelinquentOnly,
    delinquentMonth,
    setDelinquentMonth,
    filteredResidences,
    delinquentCounts,
  };
}
