// The dashboard's charts, drawn as plain SVG: a bar chart (one bar or stacked bars per
// category, a value axis with round ticks, dashed grid lines, a tooltip per category) and a
// donut chart with its legend and a tooltip per slice. Each fills the box it is put in and
// redraws when that box changes size. They are small on purpose: a page that shows them for
// a long time keeps only its own few elements in memory.

import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

const AXIS = '#666666';
const GRID = '#cccccc';

/** The size of an element, read on mount and whenever it changes. */
function useBoxSize() {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    const update = () =>
      setSize((was) =>
        was.width === el.clientWidth && was.height === el.clientHeight ? was : { width: el.clientWidth, height: el.clientHeight },
      );
    update();
    const observer = new ResizeObserver(update);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, size] as const;
}

/**
 * Round ticks from 0 to at least `max`: four or five steps of 1, 2, 2.5 or 5 times a power of
 * ten (whole steps only when `integer`).
 */
export function valueTicks(max: number, integer: boolean): number[] {
  const raw = max > 0 ? max / 4 : 1;
  const power = 10 ** Math.floor(Math.log10(raw));
  let step = [1, 2, 2.5, 5, 10].map((m) => m * power).find((s) => s >= raw * (1 - 1e-9)) ?? 10 * power;
  if (integer) step = Math.max(1, Math.ceil(step));
  const count = max > 0 ? Math.ceil(max / step - 1e-9) : 4;
  return Array.from({ length: count + 1 }, (_, i) => Number((i * step).toPrecision(12)));
}

function Tooltip({ left, top, width, children }: { left: number; top: number; width: number; children: ReactNode }) {
  // Kept inside the chart: to the right of the pointer, or to its left near the right edge.
  const style = left > width * 0.6 ? { right: width - left + 12, top } : { left: left + 12, top };
  return (
    <div
      role="tooltip"
      className="pointer-events-none absolute z-10 whitespace-nowrap rounded-md border border-border bg-background px-3 py-2 text-sm shadow-sm"
      style={style}
    >
      {children}
    </div>
  );
}

function TooltipLine({ color, name, value }: { color: string; name: string; value: string }) {
  return (
    <p style={{ color }}>
      {name} : {value}
    </p>
  );
}

export interface BarSeries<T> {
  name: string;
  color: string;
  value: (row: T) => number;
}

export interface BarChartProps<T> {
  /** The chart's accessible name. */
  label: string;
  rows: T[];
  /** The category of a row (its tooltip's title is made from it). */
  category: (row: T) => string;
  /** The text under a category's bar. */
  categoryTick?: (category: string) => string;
  /** Stacked bottom to top in this order. */
  series: BarSeries<T>[];
  valueTick?: (value: number) => string;
  /** Room for the value axis's labels. */
  valueAxisWidth?: number;
  integer?: boolean;
  tooltipTitle: (category: string) => string;
  tooltipValue: (value: number, series: BarSeries<T>) => string;
  /** Rounded top corners of the top bar. */
  radius?: number;
  fontSize?: number;
}

function barPath(x: number, y: number, w: number, h: number, radius: number): string {
  const r = Math.max(0, Math.min(radius, w / 2, h));
  if (r === 0) return `M${x},${y}h${w}v${h}h${-w}Z`;
  return `M${x},${y + h}V${y + r}A${r},${r} 0 0 1 ${x + r},${y}H${x + w - r}A${r},${r} 0 0 1 ${x + w},${y + r}V${y + h}Z`;
}

export function BarChart<T>({
  label,
  rows,
  category,
  categoryTick = (c) => c,
  series,
  valueTick = String,
  valueAxisWidth = 60,
  integer = false,
  tooltipTitle,
  tooltipValue,
  radius = 0,
  fontSize = 14,
}: BarChartProps<T>) {
  const [ref, { width, height }] = useBoxSize();
  const [hovered, setHovered] = useState<{ index: number; x: number } | null>(null);

  const top = 10;
  const right = 10;
  const bottom = 30;
  const plotWidth = Math.max(0, width - valueAxisWidth - right);
  const plotHeight = Math.max(0, height - top - bottom);
  const totals = rows.map((row) => series.reduce((sum, s) => sum + Math.max(0, s.value(row)), 0));
  const ticks = valueTicks(Math.max(0, ...totals), integer);
  const topValue = ticks[ticks.length - 1] || 1;
  const yOf = (value: number) => top + plotHeight - (value / topValue) * plotHeight;
  const band = rows.length > 0 ? plotWidth / rows.length : 0;
  const barWidth = band * 0.8;
  const shown = hovered && hovered.index < rows.length ? rows[hovered.index] : null;

  return (
    <div ref={ref} className="relative h-full w-full" onMouseLeave={() => setHovered(null)}>
      <svg role="img" aria-label={label} width={width} height={height} className="block">
        {width > 0 && height > 0 && (
          <>
            {ticks.map((t) => (
              <g key={t}>
                <line
                  x1={valueAxisWidth}
                  x2={valueAxisWidth + plotWidth}
                  y1={yOf(t)}
                  y2={yOf(t)}
                  stroke={GRID}
                  strokeDasharray={t === 0 ? undefined : '3 3'}
                />
                <text x={valueAxisWidth - 8} y={yOf(t)} dy="0.35em" textAnchor="end" fontSize={fontSize} fill={AXIS}>
                  {valueTick(t)}
                </text>
              </g>
            ))}
            <line x1={valueAxisWidth} x2={valueAxisWidth} y1={top} y2={top + plotHeight} stroke={AXIS} />
            <line x1={valueAxisWidth} x2={valueAxisWidth + plotWidth} y1={top + plotHeight} y2={top + plotHeight} stroke={AXIS} />
            {rows.map((row, i) => {
              const x = valueAxisWidth + i * band;
              let base = 0;
              const values = series.map((s) => Math.max(0, s.value(row)));
              const last = values.reduce((at, v, j) => (v > 0 ? j : at), -1);
              return (
                <g key={category(row)}>
                  {hovered?.index === i && <rect x={x} y={top} width={band} height={plotHeight} fill="#cccccc" opacity={0.3} />}
                  {series.map((s, j) => {
                    const value = values[j];
                    const y = yOf(base + value);
                    const h = yOf(base) - y;
                    base += value;
                    if (h <= 0) return null;
                    return <path key={s.name} d={barPath(x + (band - barWidth) / 2, y, barWidth, h, j === last ? radius : 0)} fill={s.color} />;
                  })}
                  <text x={x + band / 2} y={top + plotHeight + 8} dy="0.71em" textAnchor="middle" fontSize={fontSize} fill={AXIS}>
                    {categoryTick(category(row))}
                  </text>
                  <rect
                    x={x}
                    y={top}
                    width={band}
                    height={plotHeight}
                    fill="transparent"
                    onMouseMove={(event) => {
                      const box = ref.current?.getBoundingClientRect();
                      setHovered({ index: i, x: box ? event.clientX - box.left : x + band / 2 });
                    }}
                  />
                </g>
              );
            })}
          </>
        )}
      </svg>
      {shown && hovered && (
        <Tooltip left={hovered.x} top={top} width={width}>
          <p className="mb-1 text-foreground">{tooltipTitle(category(shown))}</p>
          {series.map((s) => (
            <TooltipLine key={s.name} color={s.color} name={s.name} value={tooltipValue(s.value(shown), s)} />
          ))}
        </Tooltip>
      )}
    </div>
  );
}

export interface DonutSlice {
  name: string;
  value: number;
  color: string;
}

function arcPath(cx: number, cy: number, inner: number, outer: number, from: number, to: number): string {
  // Angles in radians, counter-clockwise from three o'clock; a whole turn is drawn as two halves.
  if (to - from >= 2 * Math.PI - 1e-9) {
    return `${arcPath(cx, cy, inner, outer, from, from + Math.PI)}${arcPath(cx, cy, inner, outer, from + Math.PI, to)}`;
  }
  const point = (r: number, a: number) => `${cx + r * Math.cos(a)},${cy - r * Math.sin(a)}`;
  const large = to - from > Math.PI ? 1 : 0;
  return (
    `M${point(outer, from)}A${outer},${outer} 0 ${large} 0 ${point(outer, to)}` +
    `L${point(inner, to)}A${inner},${inner} 0 ${large} 1 ${point(inner, from)}Z`
  );
}

export function DonutChart({
  label,
  slices,
  format,
}: {
  label: string;
  slices: DonutSlice[];
  format: (value: number) => string;
}) {
  const [ref, { width, height }] = useBoxSize();
  const [hovered, setHovered] = useState<{ index: number; x: number; y: number } | null>(null);
  const legend = 32;
  const plotHeight = Math.max(0, height - legend);
  const radius = Math.min(width, plotHeight) / 2;
  const cx = width / 2;
  const cy = plotHeight / 2;
  const total = slices.reduce((sum, s) => sum + Math.max(0, s.value), 0);
  let at = 0;
  const arcs = slices.map((s) => {
    const share = total > 0 ? Math.max(0, s.value) / total : 0;
    const from = at * 2 * Math.PI;
    at += share;
    return { ...s, from, to: at * 2 * Math.PI, share };
  });
  const shown = hovered && hovered.index < slices.length ? slices[hovered.index] : null;

  return (
    <div ref={ref} className="relative h-full w-full" onMouseLeave={() => setHovered(null)}>
      <svg role="img" aria-label={label} width={width} height={plotHeight} className="block">
        {radius > 0 &&
          arcs.map((a, i) =>
            a.share > 0 ? (
              <path
                key={a.name}
                d={arcPath(cx, cy, radius * 0.55, radius * 0.8, a.from, a.to)}
                fill={a.color}
                stroke="#ffffff"
                onMouseMove={(event) => {
                  const box = ref.current?.getBoundingClientRect();
                  setHovered({ index: i, x: box ? event.clientX - box.left : cx, y: box ? event.clientY - box.top : cy });
                }}
              />
            ) : null,
          )}
      </svg>
      <ul className="flex h-8 items-center justify-center gap-4 text-sm">
        {slices.map((s) => (
          <li key={s.name} className="flex items-center gap-1.5" style={{ color: s.color }}>
            <span aria-hidden="true" className="inline-block size-3.5" style={{ backgroundColor: s.color }} />
            {s.name}
          </li>
        ))}
      </ul>
      {shown && hovered && (
        <Tooltip left={hovered.x} top={Math.max(0, hovered.y - 20)} width={width}>
          <TooltipLine color={shown.color} name={shown.name} value={format(shown.value)} />
        </Tooltip>
      )}
    </div>
  );
}
