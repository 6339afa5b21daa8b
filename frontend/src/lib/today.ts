// The program's calendar: "today", the current month and the current year as the back end
// reads them, in the program's own time zone (its setting APP_TIMEZONE, America/Panama by
// default), never in the zone of the machine the web view runs on. A computer whose clock is
// set to UTC is already on the next day from 19:00 in Panama; the dates the interface fills
// in and the months it calls current must still be Panama's.
//
// The zone is asked of the program once at start (`loadProgramZone`); until it is known, and
// when the program names none the web view knows, the web view's own zone stands in. The
// signed-in pages wait for it (`useProgramZoneKnown`), so every date they show or send is
// read in the program's zone.

import { useSyncExternalStore } from 'react';
import { App } from './calls/app';
import { waitForBridge } from './bridge';
import type { MonthValue } from './months';

/** A calendar day: `month` 0 (January) to 11, `day` 1 to 31. */
export interface CalendarDay {
  year: number;
  month: number;
  day: number;
}

// The name the program gave and whether the web view can read it. The check builds a date
// format, which loads the engine's calendar and zone data; the sign-in page shows no date,
// so the name is checked when a date is first read or formatted, not when it arrives.
let given: unknown;
let checked = true;
let zone: string | undefined;
let known = false;
const listeners = new Set<() => void>();

/** Whether the web view can read times in the zone `name` ("America/Panama"). */
function isZoneName(name: unknown): name is string {
  if (typeof name !== 'string' || name === '') return false;
  try {
    new Intl.DateTimeFormat('en-US', { timeZone: name });
    return true;
  } catch {
    return false;
  }
}

/** The zone in use: the program's when the web view can read it, else undefined. */
function zoneInUse(): string | undefined {
  if (!checked) {
    zone = isZoneName(given) ? given : undefined;
    checked = true;
  }
  return zone;
}

/**
 * Takes the program's zone: a name the web view does not know (or none) leaves the web
 * view's own zone in place. Either way the zone counts as known from now on.
 */
export function setProgramZone(name: unknown): void {
  given = name;
  checked = false;
  known = true;
  for (const listener of [...listeners]) listener();
}

/** The program's zone, or undefined while the web view's own zone stands in. */
export function programZone(): string | undefined {
  return zoneInUse();
}

/** Forgets the zone (tests only): the interface is back to its state at start. */
export function forgetProgramZone(): void {
  given = undefined;
  checked = true;
  zone = undefined;
  known = false;
  for (const listener of [...listeners]) listener();
}

let loading: Promise<void> | null = null;

/** Asks the program for its zone once; a refusal keeps the web view's zone. */
export function loadProgramZone(): Promise<void> {
  loading ??= waitForBridge()
    .then(() => App.GetTimeZone())
    .then(setProgramZone, (err) => {
      console.error('time zone not read', err);
      setProgramZone(undefined);
    });
  return loading;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** True once the program's zone is known (or known to be unavailable). */
export function useProgramZoneKnown(): boolean {
  return useSyncExternalStore(subscribe, () => known);
}

const formats = new Map<string, Intl.DateTimeFormat>();

/** Formats an instant in the program's zone; `options` must not vary between calls of one `key`. */
export function zonedFormat(key: string, locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const zone = zoneInUse();
  const id = `${key}|${zone ?? ''}`;
  let format = formats.get(id);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { ...options, timeZone: zone });
    formats.set(id, format);
  }
  return format;
}

/** The calendar day of the instant `now` in the program's zone. */
export function calendarDay(now: Date = new Date()): CalendarDay {
  const parts = zonedFormat('day', 'en-US', { year: 'numeric', month: 'numeric', day: 'numeric' }).formatToParts(now);
  const part = (type: Intl.DateTimeFormatPartTypes) => Number(parts.find((p) => p.type === type)?.value);
  return { year: part('year'), month: part('month') - 1, day: part('day') };
}

/** Today in the program's zone, "YYYY-MM-DD". */
export function today(now: Date = new Date()): string {
  const { year, month, day } = calendarDay(now);
  return `${String(year).padStart(4, '0')}-${String(month + 1).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

/** The current month in the program's zone. */
export function currentMonth(now: Date = new Date()): MonthValue {
  const { year, month } = calendarDay(now);
  return { year, month };
}

/** The current year in the program's zone. */
export function currentYear(now: Date = new Date()): number {
  return calendarDay(now).year;
}
