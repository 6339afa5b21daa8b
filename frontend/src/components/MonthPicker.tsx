// The month-and-year picker: a button showing the chosen month ("Mar 2026") or the
// placeholder, and a panel with the year between "Año anterior" and "Año siguiente" and
// the twelve months in three columns. Used by the registration dialog, the ledger's
// reconciliation and the reports page.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { cn } from '../lib/cn';
import { SHORT_MONTHS, type MonthValue } from '../lib/months';
import { currentMonth, currentYear } from '../lib/today';

export interface MonthPickerProps {
  value: MonthValue | null;
  onChange: (value: MonthValue) => void;
  placeholder?: string;
  disabled?: boolean;
  id?: string;
  'aria-label'?: string;
  className?: string;
}

const PANEL_HEIGHT = 220;
const PANEL_MIN_WIDTH = 240;
const GAP = 4;
const EDGE = 8;

/** Where the panel goes for a button at `rect` in a window of the given size. */
export function panelPlacement(
  rect: { top: number; bottom: number; left: number; width: number },
  viewport: { width: number; height: number },
): { top: number; left: number; width: number } {
  const width = Math.max(rect.width, PANEL_MIN_WIDTH);
  let top = rect.bottom + GAP;
  const fitsBelow = top + PANEL_HEIGHT <= viewport.height - EDGE;
  const above = rect.top - GAP - PANEL_HEIGHT;
  if (!fitsBelow && above >= EDGE) top = above;
  const left = Math.max(EDGE, Math.min(rect.left, viewport.width - EDGE - width));
  return { top, left, width };
}

export function MonthPicker({
  value,
  onChange,
  placeholder = 'Seleccionar mes',
  disabled = false,
  id,
  'aria-label': ariaLabel,
  className,
}: MonthPickerProps) {
  const [open, setOpen] = useState(false);
  const [shownYear, setShownYear] = useState(() => value?.year ?? currentYear());
  const [style, setStyle] = useState<CSSProperties>({});
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  const place = () => {
    const rect = button.current?.getBoundingClientRect();
    if (!rect) return;
    const at = panelPlacement(rect, { width: window.innerWidth, height: window.innerHeight });
    setStyle({ position: 'fixed', top: at.top, left: at.left, width: at.width });
  };

  const toggle = () => {
    if (disabled) return;
    if (!open) setShownYear(value?.year ?? currentYear());
    setOpen(!open);
  };

  useLayoutEffect(() => {
    if (open) place();
  }, [open]);

  // While open: placed again on scroll and resize, closed by a press outside, and the
  // page does not scroll.
  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node;
      if (button.current?.contains(target) || panel.current?.contains(target)) return;
      setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    const previousOverflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    document.addEventListener('pointerdown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.body.style.overflow = previousOverflow;
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
      document.removeEventListener('pointerdown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);

  const now = currentMonth();
  const choose = (month: number) => {
    onChange({ month, year: shownYear });
    setOpen(false);
  };

  return (
    <>
      <button
        ref={button}
        id={id}
        type="button"
        aria-label={ariaLabel}
        aria-haspopup="dialog"
        aria-expanded={open}
        disabled={disabled}
        onClick={toggle}
        className={cn(
          'flex h-9 w-full items-center justify-between gap-2 rounded-md border border-input bg-background px-3 text-left text-sm shadow-xs outline-none',
          'focus-visible:ring-2 focus-visible:ring-ring/50 disabled:cursor-not-allowed disabled:opacity-50',
          !value && 'text-muted-foreground',
          className,
        )}
      >
        <span>{value ? `${SHORT_MONTHS[value.month]} ${value.year}` : placeholder}</span>
        <CalendarDays className="size-4 opacity-60" aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <div
            ref={panel}
            role="dialog"
            aria-label={ariaLabel ?? placeholder}
            data-floating-panel=""
            style={{ ...style, pointerEvents: 'auto' }}
            className="z-50 rounded-md border border-border bg-popover p-3 text-popover-foreground shadow-md"
          >
            <div className="mb-2 flex items-center justify-between">
              <button
                type="button"
                aria-label="Año anterior"
                className="rounded-md p-1 hover:bg-muted"
                onClick={() => setShownYear((y) => y - 1)}
              >
                <ChevronLeft className="size-4" aria-hidden="true" />
              </button>
              <span className="text-sm font-medium" data-testid="month-picker-year">
                {shownYear}
              </span>
              <button
                type="button"
                aria-label="Año siguiente"
                className="rounded-md p-1 hover:bg-muted"
                onClick={() => setShownYear((y) => y + 1)}
              >
                <ChevronRight className="size-4" aria-hidden="true" />
              </button>
            </div>
            <div className="grid grid-cols-3 gap-1">
              {SHORT_MONTHS.map((name, month) => {
                const selected = value !== null && value.year === shownYear && value.month === month;
                const current = now.year === shownYear && now.month === month;
                return (
                  <button
                    key={name}
                    type="button"
                    aria-pressed={selected}
                    onClick={() => choose(month)}
                    className={cn(
                      'rounded-md px-2 py-1.5 text-sm hover:bg-muted',
                      selected && 'bg-primary text-primary-foreground hover:bg-primary/90',
                      current && !selected && 'ring-1 ring-primary',
                    )}
                  >
                    {name}
                  </button>
                );
              })}
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
