// Table cells that keep a table within its card at the window's smallest size: a text
// cell is cut with an ellipsis and shows its whole text on hover, and the actions cell
// takes the room its buttons need (stacked on narrow windows, in a row from lg up), so
// the actions never need horizontal scrolling however long an e-mail is.

import type { ReactNode } from 'react';
import { cn } from '../lib/cn';

export function TextCell({ text, className }: { text: string; className?: string }) {
  return (
    <td className={cn('max-w-0', className)}>
      <span className="block truncate" title={text}>
        {text}
      </span>
    </td>
  );
}

export function ActionsCell({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <td className={cn('w-px', className)}>
      <div className="flex flex-col items-end gap-2 lg:flex-row lg:justify-end">{children}</div>
    </td>
  );
}
