// Months as the interface shows them: a picked month {month 0-11, year}, its "YYYY-MM"
// key, Spanish names and the range text of two months.

export interface MonthValue {
  /** 0 (January) to 11 (December). */
  month: number;
  year: number;
}

/** The one table of month names, January first, as they are written inside a sentence. */
export const MONTH_NAMES = [
  'enero',
  'febrero',
  'marzo',
  'abril',
  'mayo',
  'junio',
  'julio',
  'agosto',
  'septiembre',
  'octubre',
  'noviembre',
  'diciembre',
];

function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** "Ene" … "Dic": the first three letters of each name. */
export const SHORT_MONTHS = MONTH_NAMES.map((name) => capitalized(name.slice(0, 3)));

/** "Enero" … "Diciembre", for `month` 0 (January) to 11. */
export function monthTitle(month: number): string {
  return capitalized(MONTH_NAMES[month] ?? '');
}

/** "YYYY-MM" of a picked month. */
export function monthKey(value: MonthValue): string {
  return `${String(value.year).padStart(4, '0')}-${String(value.month + 1).padStart(2, '0')}`;
}

/** The picked month of a "YYYY-MM" key, or null. */
export function parseMonthKey(key: string): MonthValue | null {
  const m = /^(\d{4})-(\d{2})$/.exec(key);
  if (!m) return null;
  const month = Number(m[2]) - 1;
  if (month < 0 || month > 11) return null;
  return { month, year: Number(m[1]) };
}

export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
}

/** "marzo de 2025" */
export function monthName(value: MonthValue): string {
  return `${MONTH_NAMES[value.month]} de ${value.year}`;
}

/**
 * The range of two months in words, first letter upper-case: "Marzo de 2025" for one month,
 * "Enero de 2025 a marzo de 2025" for two.
 */
export function rangeText(start: MonthValue, end: MonthValue): string {
  const same = start.month === end.month && start.year === end.year;
  const text = same ? monthName(start) : `${monthName(start)} a ${monthName(end)}`;
  return capitalized(text);
}
