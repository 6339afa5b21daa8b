import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { BarChart, DonutChart, valueTicks } from './charts';

// jsdom lays nothing out: every chart box is given 400 × 240 pixels.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(400);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(240);
});

/** The height of a bar drawn by its path ("M x,y h w v h ..." or the rounded form). */
function barHeight(path: Element): number {
  const d = path.getAttribute('d') ?? '';
  const square = /^M[\d.]+,([\d.]+)h[\d.]+v([\d.]+)/.exec(d);
  if (square) return Number(square[2]);
  const rounded = /^M[\d.]+,([\d.]+)V([\d.]+)A[\d.]+,[\d.]+ 0 0 1 [\d.]+,([\d.]+)/.exec(d);
  if (!rounded) throw new Error(`not a bar: ${d}`);
  return Number(rounded[1]) - Number(rounded[3]);
}

describe('value ticks', () => {
  it.each([
    [0, true, [0, 1, 2, 3, 4]],
    [3, true, [0, 1, 2, 3]],
    [10, true, [0, 3, 6, 9, 12]],
    [101, false, [0, 50, 100, 150]],
    [12345.67, false, [0, 5000, 10000, 15000]],
    [0.3, false, [0, 0.1, 0.2, 0.3]],
    [150000, false, [0, 50000, 100000, 150000]],
  ])('up to %s (whole steps: %s) are %j', (max, integer, ticks) => {
    expect(valueTicks(max, integer)).toEqual(ticks);
  });
});

describe('the bar chart', () => {
  const rows = [
    { month: '2026-01', paid: 2, late: 1 },
    { month: '2026-02', paid: 0, late: 3 },
  ];
  const chart = (radius = 0) => (
    <BarChart
      label="Cobranza por Mes"
      rows={rows}
      category={(r) => r.month}
      categoryTick={(m) => m.slice(5, 7)}
      integer
      radius={radius}
      series={[
        { name: 'Al día', color: '#224a39', value: (r) => r.paid },
        { name: 'Morosos', color: '#cc7a00', value: (r) => r.late },
      ]}
      tooltipTitle={(m) => `Mes: ${m}`}
      tooltipValue={(v, s) => `${v} ${s.name === 'Al día' ? 'al día' : 'morosos'}`}
    />
  );

  it('stacks each category to its total on round ticks, with no bar for a zero', () => {
    render(chart());
    const svg = screen.getByRole('img', { name: 'Cobranza por Mes' });
    const texts = [...svg.querySelectorAll('text')].map((t) => t.textContent);
    expect(texts).toEqual(['0', '1', '2', '3', '01', '02']);
    const bars = [...svg.querySelectorAll('path')];
    // January: 2 and 1 stacked; February: only its 3 (the zero draws nothing).
    expect(bars.map((b) => b.getAttribute('fill'))).toEqual(['#224a39', '#cc7a00', '#cc7a00']);
    const [paid, late, february] = bars.map(barHeight);
    expect(paid).toBeCloseTo(2 * late);
    expect(february).toBeCloseTo(paid + late);
  });

  it('rounds only the top of the highest bar of a stack', () => {
    render(chart(4));
    const [paid, late, february] = [...screen.getByRole('img').querySelectorAll('path')].map((p) => p.getAttribute('d') ?? '');
    expect(paid).not.toContain('A');
    expect(late).toContain('A4,4');
    expect(february).toContain('A4,4');
  });

  it("shows a category's values in a tooltip while the pointer is over it", () => {
    const { container } = render(chart());
    const overlays = [...container.querySelectorAll('rect[fill="transparent"]')];
    fireEvent.mouseMove(overlays[1]);
    const tip = screen.getByRole('tooltip');
    expect(tip).toHaveTextContent('Mes: 2026-02');
    expect(tip).toHaveTextContent('Al día : 0 al día');
    expect(tip).toHaveTextContent('Morosos : 3 morosos');
    fireEvent.mouseLeave(container.firstElementChild as Element);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

describe('the donut chart', () => {
  const donut = (healthy: number) => (
    <DonutChart
      label="Índice de Salud"
      slices={[
        { name: 'Sin mora', value: healthy, color: '#224a39' },
        { name: 'Con mora', value: 100 - healthy, color: '#6b7280' },
      ]}
      format={(v) => `${v.toFixed(1)}%`}
    />
  );

  it('draws a slice per share with its legend and tooltip', () => {
    render(donut(66.7));
    const slices = [...screen.getByRole('img', { name: 'Índice de Salud' }).querySelectorAll('path')];
    expect(slices.map((s) => s.getAttribute('fill'))).toEqual(['#224a39', '#6b7280']);
    // Two thirds take the long way round, one third the short.
    expect(slices[0].getAttribute('d')).toMatch(/A[\d.]+,[\d.]+ 0 1 0/);
    expect(slices[1].getAttribute('d')).toMatch(/A[\d.]+,[\d.]+ 0 0 0/);
    expect(screen.getByText('Sin mora')).toBeInTheDocument();
    expect(screen.getByText('Con mora')).toBeInTheDocument();
    fireEvent.mouseMove(slices[1]);
    expect(screen.getByRole('tooltip')).toHaveTextContent('Con mora : 33.3%');
  });

  it('draws a whole share as a full ring and leaves out an empty one', () => {
    render(donut(100));
    const slices = [...screen.getByRole('img').querySelectorAll('path')];
    expect(slices).toHaveLength(1);
    // A full turn is two half rings (an arc from a point to itself draws nothing).
    expect((slices[0].getAttribute('d') ?? '').match(/A/g)).toHaveLength(4);
    expect(screen.getByText('Con mora')).toBeInTheDocument();
  });
});
