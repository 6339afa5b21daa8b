// One Tab stop for a grid of cells (a roving tab index): the cell last reached holds the
// stop, the arrows, Home and End move between the cells, and a cell focused by a click
// becomes the one the next Tab returns to.

import { useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { clampedPosition, movedPosition, type GridPosition } from '../model/grid';

const keyOf = (at: GridPosition) => `${at.row}:${at.col}`;

function positionOf(target: EventTarget): GridPosition | null {
  const text = target instanceof HTMLElement ? target.dataset.gridCell : undefined;
  const m = text ? /^(\d+):(\d+)$/.exec(text) : null;
  return m ? { row: Number(m[1]), col: Number(m[2]) } : null;
}

/** What a cell of the grid carries: its tab index, its place and the hook's reference to it. */
export interface GridCellProps {
  tabIndex: number;
  'data-grid-cell': string;
  ref: (el: HTMLElement | null) => void;
}

/** The focus of a grid of `rows` rows (the header row first) by `cols` columns; it starts on
 * the first cell of the second row (the first house), or of the first when that is all. */
export function useGridFocus(rows: number, cols: number) {
  const [active, setActive] = useState<GridPosition>({ row: 1, col: 0 });
  const cells = useRef(new Map<string, HTMLElement>());
  const at = clampedPosition(active, rows, cols);

  const cellProps = (row: number, col: number): GridCellProps => {
    const key = keyOf({ row, col });
    return {
      tabIndex: row === at.row && col === at.col ? 0 : -1,
      'data-grid-cell': key,
      ref: (el) => {
        if (el) cells.current.set(key, el);
        else cells.current.delete(key);
      },
    };
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const from = positionOf(event.target);
    if (!from || event.altKey) return;
    const to = movedPosition(from, { key: event.key, ctrl: event.ctrlKey || event.metaKey }, rows, cols);
    if (!to) return;
    event.preventDefault();
    setActive(to);
    cells.current.get(keyOf(to))?.focus();
  };

  const onFocus = (event: FocusEvent) => {
    const from = positionOf(event.target);
    if (from) setActive(from);
  };

  return { cellProps, onKeyDown, onFocus };
}
