// Shared display formats: money, dates, counted words and status texts.

import { zonedFormat } from './today';

// The formats are made on first use, not when the module loads: each loads the engine's
// locale data, and the sign-in page shows neither an amount nor a date.
let moneyFormat: Intl.NumberFormat | undefined;

/** An amount in dollars (pages pass cents divided by 100) as US dollars for es-PA: "$75.00". */
export function formatMoney(amount: number): string {
  // The narrow symbol: es-PA would otherwise write "USD 75.00".
  moneyFormat ??= new Intl.NumberFormat('es-PA', {
    style: 'currency',
    currency: 'USD',
    currencyDisplay: 'narrowSymbol',
    minimumFractionDigits: 2,
  });
  return moneyFormat.format(amount);
}

/** An amount held in whole cents, shown as formatMoney shows dollars: 7550 → "$75.50". */
export function formatCents(cents: number): string {
  return formatMoney(cents / 100);
}

/** The ending of a Spanish plural: "" for exactly one, else `suffix` ("s", or "es" for "mes"). */
export function pluralEnding(n: number, suffix = 's'): string {
  return n === 1 ? '' : suffix;
}

/** A count and its word: "1 pago", "3 pagos", "2 meses" (suffix "es"). */
export function plural(n: number, word: string, suffix = 's'): string {
  return `${n} ${word}${pluralEnding(n, suffix)}`;
}

const DATE_PARTS: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric' };
let dayFormat: Intl.DateTimeFormat | undefined;

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;
const TIME_STAMP = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}/;

/**
 * A date text ("YYYY-MM-DD" or an RFC 3339 time stamp) as day, month and year in the order
 * and with the separators of es-PA, day and month with two digits, the year in full.
 * A text that is not a date is returned unchanged.
 *
 * A bare date is a calendar day, not an instant: it shows that day in every time zone. A
 * time stamp is shown as the day of that instant in the program's zone (the back end's).
 */
export function formatDate(text: string): string {
  if (typeof text !== 'string') return text;
  const dateOnly = DATE_ONLY.exec(text);
  if (dateOnly) {
    const year = Number(dateOnly[1]);
    const month = Number(dateOnly[2]);
    const day = Number(dateOnly[3]);
    const date = new Date(Date.UTC(year, month - 1, day));
    date.setUTCFullYear(year); // years below 100 would otherwise be read as 19xx
    if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return text;
    // A calendar day is held as UTC midnight and shown in UTC, so no zone can move it.
    dayFormat ??= new Intl.DateTimeFormat('es-PA', { ...DATE_PARTS, timeZone: 'UTC' });
    return dayFormat.format(date);
  }
  if (TIME_STAMP.test(text)) {
    const ms = Date.parse(text);
    if (!Number.isNaN(ms)) return zonedFormat('date', 'es-PA', DATE_PARTS).format(new Date(ms));
  }
  return text;
}

const STATUS_LABELS: Record<string, string> = {
  confirmed: 'Confirmado',
  settled: 'Saldado',
  pending: 'Pendiente',
  cancelled: 'Anulado',
  reverted: 'Revertido',
};

/** The Spanish label of a status, without regard to case; any other text unchanged. */
export function statusLabel(status: string): string {
  return STATUS_LABELS[String(status).toLowerCase()] ?? status;
}

export type BadgeVariant = 'default' | 'secondary' | 'destructive' | 'outline';

const STATUS_VARIANTS: Record<string, BadgeVariant> = {
  confirmed: 'default',
  active: 'default',
  settled: 'default',
  pending: 'secondary',
  cancelled: 'destructive',
  inactive: 'destructive',
  reverted: 'destructive',
};

/** The badge style of a status, without regard to case; "default" is the primary style. */
export function statusBadgeVariant(status: string): BadgeVariant {
  return STATUS_VARIANTS[String(status).toLowerCase()] ?? 'outline';
}
