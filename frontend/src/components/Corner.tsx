// The bottom right corner of the window is shared by the background task panel and the
// update's result card and pending button: what shows there is stacked in one column (the
// panel above, the update below) instead of one covering the other.

import { createContext, useContext, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cn } from '../lib/cn';

const CornerContext = createContext<HTMLElement | null>(null);

/** Holds the shared corner for everything rendered inside it. */
export function CornerProvider({ children }: { children: ReactNode }) {
  const [corner, setCorner] = useState<HTMLElement | null>(null);
  return (
    <CornerContext.Provider value={corner}>
      {children}
      <div
        ref={setCorner}
        data-testid="bottom-right-corner"
        className="pointer-events-none fixed right-4 bottom-4 z-40 flex flex-col items-end gap-3"
      />
    </CornerContext.Provider>
  );
}

/**
 * Shows its content in the shared corner, ordered by `order` (a lower one sits higher);
 * outside a provider (a screen rendered alone) in a bottom right corner of its own.
 */
export function InCorner({ order, className, children }: { order: 1 | 2; className?: string; children: ReactNode }) {
  const corner = useContext(CornerContext);
  const classes = cn('pointer-events-auto', order === 1 ? 'order-1' : 'order-2', className);
  if (!corner) return <div className={cn('fixed right-4 bottom-4 z-40', classes)}>{children}</div>;
  return createPortal(<div className={classes}>{children}</div>, corner);
}
