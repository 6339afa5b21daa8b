// The small pieces of the import's cards: a figure tile and a table of rows.

import type { ReactNode } from 'react';
import { HeadRow, OneLineCell, TableFrame } from '../../../components/table';

export function Tile({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="rounded-lg border border-border p-3">
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="text-lg font-semibold">{value}</p>
    </div>
  );
}

/**
 * A table of the import's rows: the leading `oneLine` columns (row number, house, contact)
 * stay on one line, the texts after them wrap.
 */
export function RowTable({ head, rows, oneLine }: { head: string[]; rows: ReactNode[][]; oneLine: number }) {
  return (
    <TableFrame className="rounded-md border border-border">
      <thead className="[&_th]:bg-[color-mix(in_oklab,var(--color-muted)_50%,var(--color-card))]">
        <HeadRow titles={head} />
      </thead>
      <tbody>
        {rows.map((cells, i) => (
          <tr key={i} className="border-t border-border">
            {cells.map((c, j) =>
              j < oneLine ? (
                <OneLineCell key={j} className="px-3 py-2 align-top">
                  {c}
                </OneLineCell>
              ) : (
                <td key={j} className="px-3 py-2 align-top">
                  {c}
                </td>
              ),
            )}
          </tr>
        ))}
      </tbody>
    </TableFrame>
  );
}
