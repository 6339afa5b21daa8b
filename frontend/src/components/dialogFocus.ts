// Where focus goes when a dialog closes: back to the control that opened it, or, when that
// control is gone (its row deleted, its button replaced), to the control that now stands in
// its place in its row, or in the row that followed it (the one before when it was the
// last). A control that goes while focus is back on it, such as a row that a reload removes
// after the dialog closed, hands focus on the same way.

const CONTROLS = 'button, a[href], input, select, textarea, [tabindex]:not([tabindex="-1"])';
const ROWS = 'tr, li, [role="row"]';

function isUsable(el: Element | null | undefined): el is HTMLElement {
  if (!(el instanceof HTMLElement) || !el.isConnected) return false;
  if (el.matches(':disabled') || el.closest('[inert], [aria-hidden="true"]')) return false;
  return true;
}

function controlsOf(row: Element): HTMLElement[] {
  return [...row.querySelectorAll(CONTROLS)].filter(isUsable);
}

/** The control at `index` of `row`, else its last one before it. */
function controlAt(row: Element | null, index: number): HTMLElement | null {
  if (!row?.isConnected) return null;
  const controls = controlsOf(row);
  return controls[Math.min(index, controls.length - 1)] ?? null;
}

/** Where the opener stood: its row, its place among the row's controls, the rows beside it. */
interface Place {
  row: Element | null;
  index: number;
  next: Element | null;
  previous: Element | null;
}

function placeOf(opener: HTMLElement): Place {
  const row = opener.closest(ROWS);
  return {
    row,
    index: row ? Math.max(0, controlsOf(row).indexOf(opener)) : 0,
    next: row?.nextElementSibling ?? null,
    previous: row?.previousElementSibling ?? null,
  };
}

/** The control that stands for a gone opener, or null. */
function standIn(place: Place): HTMLElement | null {
  return controlAt(place.row, place.index) ?? controlAt(place.next, place.index) ?? controlAt(place.previous, place.index);
}

// The controls focused last, newest first: a field that takes focus as the dialog opens
// (autoFocus) must not hide the control that opened it.
const recent: HTMLElement[] = [];
const RECENT_KEPT = 8;
if (typeof document !== 'undefined') {
  document.addEventListener(
    'focusin',
    (event) => {
      if (!(event.target instanceof HTMLElement)) return;
      const at = recent.indexOf(event.target);
      if (at >= 0) recent.splice(at, 1);
      recent.unshift(event.target);
      recent.length = Math.min(recent.length, RECENT_KEPT);
    },
    true,
  );
}

/** The control focused last outside `dialog` (the one that opened it), or null. */
function openerOf(dialog: HTMLElement): HTMLElement | null {
  const outside = (el: Element | null): el is HTMLElement =>
    el instanceof HTMLElement && el !== document.body && el.isConnected && !dialog.contains(el);
  const active = document.activeElement;
  if (outside(active)) return active;
  return recent.find(outside) ?? null;
}

function focusLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || !active.isConnected;
}

/**
 * Remembers the control that opened `dialog` (its content, just shown). `restore()` puts
 * focus back when it closes and answers whether it did (false: nobody to give it to);
 * `forget()` stops following the control.
 */
export function rememberOpener(dialog: HTMLElement): { restore: () => boolean; forget: () => void } {
  const opener = openerOf(dialog);
  let place = opener ? placeOf(opener) : null;
  let stopWatching: (() => void) | null = null;

  const forget = () => {
    stopWatching?.();
    stopWatching = null;
  };

  /** While focus rests on the opener, follows it when the opener goes. */
  const watch = (target: HTMLElement) => {
    const observer = new MutationObserver(() => {
      if (target.isConnected) return;
      forget();
      if (place && focusLost()) standIn(place)?.focus();
    });
    observer.observe(document.body, { childList: true, subtree: true });
    const onFocus = (event: FocusEvent) => {
      if (event.target !== target) forget();
    };
    // Focus or a press elsewhere: the person has moved on, and so does the watch.
    const onPress = () => forget();
    document.addEventListener('focusin', onFocus);
    document.addEventListener('pointerdown', onPress);
    stopWatching = () => {
      observer.disconnect();
      document.removeEventListener('focusin', onFocus);
      document.removeEventListener('pointerdown', onPress);
    };
  };

  const restore = () => {
    forget();
    if (!opener || !place) return false;
    if (isUsable(opener)) {
      place = placeOf(opener);
      opener.focus();
      watch(opener);
      return true;
    }
    const other = standIn(place);
    other?.focus();
    return other !== null;
  };

  return { restore, forget };
}
