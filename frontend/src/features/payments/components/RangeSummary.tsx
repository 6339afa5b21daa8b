// The summary of a month range: houses, months and instalments, the suggested total at each
// house's fee, and a breakdown per house.

import { useState } from 'react';
import type { Residence } from '../../../components/residence-filter';
import { formatCents, plural } from '../../../lib/format';
import { rangeSummary } from '../model/rangeSummary';

export interface RangeSummaryProps {
  residences: Residence[];
  houses: string[];
  fromMonth: string;
  toMonth: string;
}

export function RangeSummary({ residences, houses, fromMonth, toMonth }: RangeSummaryProps) {
  const [open, setOpen] = useState(false);
  const summary = rangeSummary(residences, houses, fromMonth, toMonth);
  if (!summary) return null;
  const { months, rows, totalCents } = summary;
  return (
    <div className="rounded-md border border-border bg-muted/30 p-3 text-sm" data-testid="range-summary">
      <p className="font-medium">
        {plural(rows.length, 'casa')} · {plural(months, 'mes', 'es')} · {plural(rows.length * months, 'cuota')}
      </p>
      <p className="flex justify-between">
        <span>Total sugerido:</span>
        <span className="font-semibold tabular-nums">{formatCents(totalCents)}</span>
      </p>
      <button type="button" className="mt-1 text-xs text-primary underline" aria-expanded={open} onClick={() => setOpen(!open)}>
        Detalle
      </button>
      {open && (
        <ul className="mt-2 space-y-1 text-xs">
          {rows.map((r) => (
            <li key={r.houseId} className="flex justify-between gap-2">
              <span className="font-medium">{r.houseId}</span>
              <span className="text-muted-foreground">
                {formatCents(r.feeCents)} × {months}
              </span>
              <span className="tabular-nums">{formatCents(r.subtotalCents)}</span>
            </li>
          ))}
          <li className="flex justify-between border-t border-border pt-1 font-semibold">
            <span>Total</span>
            <span className="tabular-nums">{formatCents(totalCents)}</span>
          </li>
        </ul>
      )}
    </div>
  );
}
