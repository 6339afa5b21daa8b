// Amounts as people type them: the text of a money field read into whole cents.
//
// The interface writes amounts the es-PA way: a decimal point, and commas between groups
// of three digits ("1,250.50" and "1250.50" are one amount). A field keeps its text as
// typed; the text is read into cents only when its form is sent, and what is not an amount
// is refused with the field's own message rather than guessed at.

/** The largest amount the back end takes wherever money enters: 1,000,000,000.00. */
export const MAX_AMOUNT_CENTS = 100_000_000_000;

/** Why a text is not an amount the field takes. */
export type MoneyProblem =
  /** Nothing typed where an amount is required. */
  | 'empty'
  /** Not an amount at all: letters, an exponent, a sign in the middle, groups not of three. */
  | 'malformed'
  /** More than two decimals. */
  | 'decimals'
  /** Below zero where the field takes none. */
  | 'negative'
  /** Zero where the field needs more. */
  | 'zero'
  /** Beyond MAX_AMOUNT_CENTS either way. */
  | 'range';

export interface MoneyRules {
  /** An empty field is refused (the default); otherwise it reads as 0. */
  required?: boolean;
  /** Zero is refused. */
  positive?: boolean;
  /** A negative amount is taken (a bank balance). */
  allowNegative?: boolean;
}

export type MoneyReading = { ok: true; cents: number } | { ok: false; problem: MoneyProblem };

export type MoneyMessages = Record<MoneyProblem, string>;

/** The refusal of an amount above the limit, as the back end words it. */
export const AMOUNT_LIMIT_TEXT = 'El monto supera el máximo permitido de B/. 1,000,000,000.00';

/** The texts a field shows unless its form words a refusal its own way. */
export const MONEY_MESSAGES: MoneyMessages = {
  empty: 'Este campo es obligatorio.',
  malformed: 'Ingresa un monto válido, por ejemplo 1,250.50.',
  decimals: 'Usa como máximo dos decimales.',
  negative: 'El monto no puede ser negativo.',
  zero: 'El monto debe ser mayor a cero.',
  range: AMOUNT_LIMIT_TEXT,
};

const isDigit = (c: string) => c >= '0' && c <= '9';

/** The whole part's digits: plain, or grouped by commas in threes after a first group of one to three. */
function wholeDigits(text: string): string | null {
  if (!text.includes(',')) {
    for (const c of text) if (!isDigit(c)) return null;
    return text;
  }
  const groups = text.split(',');
  const [first, ...rest] = groups;
  if (first.length < 1 || first.length > 3) return null;
  if (rest.some((g) => g.length !== 3)) return null;
  for (const g of groups) for (const c of g) if (!isDigit(c)) return null;
  return groups.join('');
}

/** Reads a typed amount into whole cents, or says why it is refused. */
export function readMoney(text: string, rules: MoneyRules = {}): MoneyReading {
  const { required = true, positive = false, allowNegative = false } = rules;
  const trimmed = text.trim();
  if (trimmed === '') return required ? { ok: false, problem: 'empty' } : { ok: true, cents: 0 };

  const negative = trimmed.startsWith('-');
  const unsigned = negative ? trimmed.slice(1) : trimmed;
  const point = unsigned.indexOf('.');
  const wholeText = point < 0 ? unsigned : unsigned.slice(0, point);
  const fraction = point < 0 ? '' : unsigned.slice(point + 1);
  const whole = wholeDigits(wholeText);
  if (whole === null) return { ok: false, problem: 'malformed' };
  for (const c of fraction) if (!isDigit(c)) return { ok: false, problem: 'malformed' };
  if (whole === '' && fraction === '') return { ok: false, problem: 'malformed' };
  if (fraction.length > 2) return { ok: false, problem: 'decimals' };

  // Thirteen whole digits are already above the limit; fewer stay exact as a number.
  const significant = whole.replace(/^0+/, '');
  if (significant.length > 12) return { ok: false, problem: 'range' };
  const magnitude = Number(significant || '0') * 100 + Number(fraction.padEnd(2, '0'));
  if (negative && magnitude > 0 && !allowNegative) return { ok: false, problem: 'negative' };
  if (magnitude > MAX_AMOUNT_CENTS) return { ok: false, problem: 'range' };
  if (magnitude === 0 && positive) return { ok: false, problem: 'zero' };
  return { ok: true, cents: negative ? -magnitude : magnitude };
}

/** The field's message for a typed amount, or null when the amount is taken. */
export function moneyError(text: string, rules: MoneyRules = {}, messages: Partial<MoneyMessages> = {}): string | null {
  const reading = readMoney(text, rules);
  if (reading.ok) return null;
  return messages[reading.problem] ?? MONEY_MESSAGES[reading.problem];
}

/**
 * The cents of an amount its form has already checked. A text that is not one fails with
 * the field's default message: it is never sent as some other amount.
 */
export function moneyCents(text: string, rules: MoneyRules = {}): number {
  const reading = readMoney(text, rules);
  if (!reading.ok) throw new Error(MONEY_MESSAGES[reading.problem]);
  return reading.cents;
}

/** Cents as a field's text, with two decimals and no grouping: 7550 → "75.50", -500 → "-5.00". */
export function moneyText(cents: number): string {
  const sign = cents < 0 ? '-' : '';
  const abs = Math.abs(Math.trunc(cents));
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, '0')}`;
}
