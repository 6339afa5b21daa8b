// The pieces every table of the interface is built from. A table keeps each header word,
// money, date, month and house cell on one line; when its columns do not fit, it scrolls
// sideways inside its own frame, so the card around it and the page's buttons stay where
// they are. A free text cell is cut with an ellipsis at a readable width and shows its whole
// text on hover; the actions cell keeps its buttons in one row at the end of the row.

import type { ReactNode } from 'react';
import { cn } from '../lib/cn';

export interface TableFrameProps {
  /** The table's accessible name. */
  label?: string;
  className?: string;
  tableClassName?: string;
  children: ReactNode;
}

/** The table inside its horizontal scroller (the scroller never grows its card). */
export function TableFrame({ label, className, tableClassName, children }: TableFrameProps) {
  return (
    <div data-slot="table-frame" className={cn('w-full min-w-0 max-w-full overflow-x-auto', className)}>
      <table className={cn('w-full text-sm', tableClassName)} aria-label={label}>
        {children}
      </table>
    </div>
  );
}

export function HeadCell({
  className,
  align = 'left',
  children,
}: {
  className?: string;
  align?: 'left' | 'right' | 'center';
  children?: ReactNode;
}) {
  return (
    <th
      scope="col"
      className={cn(
        'h-10 whitespace-nowrap px-2 font-medium',
        align === 'right' ? 'text-right' : align === 'center' ? 'text-center' : 'text-left',
        className,
      )}
    >
      {children}
    </th>
  );
}

/** The header row of a table from its column titles (the last one right-aligned when asked). */
export function HeadRow({ titles, lastRight = false }: { titles: readonly string[]; lastRight?: boolean }) {
  return (
    <tr className="border-b border-border text-left text-muted-foreground">
      {titles.map((title, i) => (
        <HeadCell key={title} align={lastRight && i === titles.length - 1 ? 'right' : 'left'}>
          {title}
        </HeadCell>
      ))}
    </tr>
  );
}

/** A cell that never wraps: money, dates, months, house ids, short codes. */
export function OneLineCell({ className, title, children }: { className?: string; title?: string; children: ReactNode }) {
  return (
    <td data-one-line="" className={cn('whitespace-nowrap', className ?? 'p-2')} title={title}>
      {children}
    </td>
  );
}

/** A free text cell: one line, cut at a readable width with the whole text on hover. */
export function TextCell({ text, className }: { text: string; className?: string }) {
  return (
    <td className={className ?? 'p-2'}>
      <span className="block max-w-64 truncate" title={text}>
        {text}
      </span>
    </td>
  );
}

export function ActionsCell({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <td className={cn('w-px', className ?? 'p-2')}>
      <div className="flex flex-nowrap items-center justify-end gap-2">{children}</div>
    </td>
  );
}
