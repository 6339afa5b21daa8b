import { describe, expect, it } from 'vitest';
import { formatCents, formatDate, formatMoney, plural, statusBadgeVariant, statusLabel } from './format';
import { MONTH_NAMES, monthTitle, SHORT_MONTHS } from './months';

// Normalises the non-breaking spaces that Intl may place between symbol and amount.
const plain = (s: string) => s.replace(/\s/g, ' ');

describe('formatMoney', () => {
  it.each([
    [75, '$75.00'],
    [1234.5, '$1,234.50'],
    [3, '$3.00'],
    [0, '$0.00'],
    [0.1 + 0.2, '$0.30'],
    [1000000, '$1,000,000.00'],
  ])('%d shows as %s: the dollar sign, two decimals, es-PA grouping', (amount, shown) => {
    expect(plain(formatMoney(amount))).toBe(shown);
  });

  it('a negative amount keeps its sign', () => {
    expect(plain(formatMoney(-12.5))).toBe('-$12.50');
  });
});

describe('formatDate', () => {
  it.each([
    ['2024-01-05', '01/05/2024'],
    ['2024-12-31', '12/31/2024'],
    ['2024-02-29', '02/29/2024'],
  ])('a date %s shows as es-PA month/day/year, the same calendar day (%s)', (input, expected) => {
    expect(formatDate(input)).toBe(expected);
  });

  it('a time stamp shows the local day of the instant', () => {
    const stamp = '2024-03-10T15:30:00-05:00';
    const d = new Date(stamp);
    const expected = `${String(d.getMonth() + 1).padStart(2, '0')}/${String(d.getDate()).padStart(2, '0')}/${d.getFullYear()}`;
    expect(formatDate(stamp)).toBe(expected);
  });

  it.each(['', 'mañana', '2024-13-01', '2023-02-29', '2024-1-5', 'Anulado 1', '12/31/2024', '—'])(
    'a text that is not a date (%j) is shown unchanged',
    (input) => {
      expect(formatDate(input)).toBe(input);
    },
  );
});

describe('status texts', () => {
  it.each([
    ['confirmed', 'Confirmado', 'default'],
    ['CONFIRMED', 'Confirmado', 'default'],
    ['settled', 'Saldado', 'default'],
    ['Settled', 'Saldado', 'default'],
    ['active', 'active', 'default'],
    ['pending', 'Pendiente', 'secondary'],
    ['PeNdInG', 'Pendiente', 'secondary'],
    ['cancelled', 'Anulado', 'destructive'],
    ['inactive', 'inactive', 'destructive'],
    ['Reverted', 'Revertido', 'destructive'],
    ['expired', 'expired', 'outline'],
    ['', '', 'outline'],
  ] as const)('%j → label %j, badge %j', (status, label, variant) => {
    expect(statusLabel(status)).toBe(label);
    expect(statusBadgeVariant(status)).toBe(variant);
  });
});

describe('counted words and cents', () => {
  it.each([
    [1, 'pago', undefined, '1 pago'],
    [0, 'pago', undefined, '0 pagos'],
    [3, 'cuota', undefined, '3 cuotas'],
    [1, 'mes', 'es', '1 mes'],
    [2, 'mes', 'es', '2 meses'],
  ])('%d %s (suffix %s) reads "%s"', (n, word, suffix, text) => {
    expect(plural(n, word, suffix)).toBe(text);
  });

  it.each([
    [7550, '$75.50'],
    [5, '$0.05'],
    [100_000_000_000, '$1,000,000,000.00'],
  ])('%d cents show as %s', (cents, shown) => {
    expect(plain(formatCents(cents))).toBe(shown);
  });
});

describe('the month names', () => {
  it('every form of a name comes from the one table', () => {
    expect(SHORT_MONTHS).toEqual(['Ene', 'Feb', 'Mar', 'Abr', 'May', 'Jun', 'Jul', 'Ago', 'Sep', 'Oct', 'Nov', 'Dic']);
    expect([0, 4, 8, 11].map(monthTitle)).toEqual(['Enero', 'Mayo', 'Septiembre', 'Diciembre']);
    expect(MONTH_NAMES).toHaveLength(12);
    expect(monthTitle(12)).toBe('');
  });
});
