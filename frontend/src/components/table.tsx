// The pieces every table of the interface is built from. A table keeps each header word,
// money, date, month and house cell on one line; a free text cell gives up width first (down
// to a readable minimum, cut with an ellipsis, its whole text on hover), so at the usual
// window sizes every column and the row buttons fit without scrolling. When even that does
// not fit, the table scrolls sideways inside its own frame, which always shows its scrollbar
// (overlay scrollbars included) and keeps the first column (the house) in place; the card
// around it and the page's buttons stay where they are. The actions cell keeps its buttons
// in one row at the end of the row.

import type { ComponentProps, ReactNode } from 'react';
import { cn } from '../lib/cn';

export interface TableFrameProps extends Pick<ComponentProps<'table'>, 'role' | 'onKeyDown' | 'onFocus'> {
  /** The table's accessible name. */
  label?: string;
  className?: string;
  tableClassName?: string;
  children: ReactNode;
}

/** The table inside its horizontal scroller (the scroller never grows its card, and never
 * scrolls upright: it is as tall as its table). */
export function TableFrame({ label, className, tableClassName, children, ...table }: TableFrameProps) {
  return (
    <div data-slot="table-frame" className={cn('table-frame w-full min-w-0 max-w-full overflow-x-auto overflow-y-hidden', className)}>
      <table {...table} className={cn('w-full text-sm', tableClassName)} aria-label={label}>
        {children}
      </table>
    </div>
  );
}

export function HeadCell({
  className,
  align = 'left',
  children,
  ...cell
}: Omit<ComponentProps<'th'>, 'align'> & {
  align?: 'left' | 'right' | 'center';
}) {
  return (
    <th
      {...cell}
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

/**
 * A free text cell: one line, cut with an ellipsis, the whole text on hover. It is as wide as
 * its text up to a readable width, and narrows (to a few words) before the table overflows:
 * the text may break anywhere for the table's sizing, and only its first line is shown.
 */
export function TextCell({ text, className }: { text: string; className?: string }) {
  return (
    <td className={className ?? 'p-2'}>
      <span data-text-cell="" className="line-clamp-1 min-w-24 max-w-64 break-all" title={text}>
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
