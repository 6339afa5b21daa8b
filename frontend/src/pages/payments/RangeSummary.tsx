// The summary of a month range: houses, months and instalments, the suggested total at each
// house's fee, and a breakdown per house.

import { useState } from 'react';
import type { Residence } from '../../components/residence-filter';
import { formatMoney } from '../../lib/format';
import { monthSpan } from './registration';

export interface RangeSummaryProps {
  residences: Residence[];
  houses: string[];
  fromMonth: string;
  toMonth: string;
}

const plural = (n: number, word: string, suffix = 's') => `${n} ${word}${n === 1 ? '' : suffix}`;

export function RangeSummary({ residences, houses, fromMonth, toMonth }: RangeSummaryProps) {
  const [open, setOpen] = useState(false);
  const months = monthSpan(fromMonth, toMonth);
  const chosen = new Set(houses);
  const rows = residences
    .filter((r) => chosen.has(r.houseID))
    .map((r) => ({ houseID: r.houseID, fee: r.monthlyFee, subtotal: r.monthlyFee * months }));
  if (rows.length === 0 || months <= 0) return null;
  const total = rows.reduce((sum, r) => sum + r.subtotal, 0);
  return (
    <div className="rounded-md border border-border bg-muted/30 p-3 text-sm" data-testid="range-summary">
      <p className="font-medium">
        {plural(rows.length, 'casa')} · {plural(months, 'mes', 'es')} · {plural(rows.length * months, 'cuota')}
      </p>
      <p className="flex justify-between">
        <span>Total sugerido:</span>
        <span className="font-semibold tabular-nums">{formatMoney(total)}</span>
      </p>
      <button type="button" className="mt-1 text-xs text-primary underline" aria-expanded={open} onClick={() => setOpen(!open)}>
        Detalle
      </button>
      {open && (
        <ul className="mt-2 space-y-1 text-xs">
          {rows.map((r) => (
            <li key={r.houseID} className="flex justify-between gap-2">
              <span className="font-medium">{r.houseID}</span>
              <span className="text-muted-foreground">
                {formatMoney(r.fee)} × {months}
              </span>
              <span className="tabular-nums">{formatMoney(r.subtotal)}</span>
            </li>
          ))}
          <li className="flex justify-between border-t border-border pt-1 font-semibold">
            <span>Total</span>
            <span className="tabular-nums">{formatMoney(total)}</span>
          </li>
        </ul>
      )}
    </div>
  );
}
