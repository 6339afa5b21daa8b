import { describe, expect, it } from 'vitest';
import { axisDollars, axisWidth, DELINQUENT_SHARE, trendMonthLabel } from './dashboard';

/** The WCAG contrast ratio of two "#rrggbb" colours. */
function contrast(a: string, b: string): number {
  const luminance = (hex: string) => {
    const [r, g, bl] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe('the dashboard trend axis', () => {
  it.each([
    [300, '$300'],
    [1200, '$1,200'],
    [0, '$0'],
  ])('writes %d as %s, with "$" like every other amount', (value, text) => {
    expect(axisDollars(value)).toBe(text);
  });

  it('names the months by their short Spanish names', () => {
    expect(['2026-01', '2026-09', '2026-12'].map(trendMonthLabel)).toEqual(['Ene', 'Sep', 'Dic']);
  });

  it('leaves room for the widest label', () => {
    expect(axisWidth([0, 150_000])).toBeGreaterThanOrEqual(axisDollars(225_000).length * 8);
    expect(axisWidth([])).toBeGreaterThan(0);
  });

  it('draws the "Con mora" share at a contrast of at least 3:1 against the white card', () => {
    expect(contrast(DELINQUENT_SHARE, '#ffffff')).toBeGreaterThanOrEqual(3);
  });
});
