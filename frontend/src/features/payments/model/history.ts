// The "Detallado" view's rules: one house's payments and charges of a year as the page
// holds them (amounts in whole cents), which of them are shown and the history's title.

export interface HistoryPayment {
  paymentID: string;
  houseId: string;
  amountCents: number;
  monthPaid: string;
  status: string;
  dateLogged: string;
  batchID: string;
  createdBy: string;
  description: string;
}

export interface HistoryCharge {
  chargeID: string;
  houseId: string;
  amountCents: number;
  concept: string;
  dateLogged: string;
  status: string;
  createdBy: string;
}

export interface History {
  payments: HistoryPayment[];
  charges: HistoryCharge[];
}

export const EMPTY_HISTORY: History = { payments: [], charges: [] };

/** The year's payments (newest month first) and charges (as received). */
export function historyOfYear(payments: HistoryPayment[], charges: HistoryCharge[], year: number): History {
  const prefix = `${year}-`;
  return {
    payments: payments.filter((p) => p.monthPaid.startsWith(prefix)).sort((a, b) => b.monthPaid.localeCompare(a.monthPaid)),
    charges: charges.filter((c) => c.dateLogged.startsWith(prefix)),
  };
}

/** The payments of the chosen month, or all of them without one. */
export function paymentsOfMonth(payments: HistoryPayment[], month: string | null): HistoryPayment[] {
  return payments.filter((p) => !month || p.monthPaid === month);
}

/** The history card's description: the filtered house and month, the shown house, or a request to choose. */
export function historyTitle(houseFilter: string | null, monthFilter: string | null, shownHouse: string): string {
  if (houseFilter && houseFilter === shownHouse) return `Pagos de ${houseFilter}${monthFilter ? ` — ${monthFilter}` : ''}`;
  if (shownHouse) return `Pagos registrados para ${shownHouse}`;
  return 'Selecciona una residencia de la lista para ver sus pagos';
}
