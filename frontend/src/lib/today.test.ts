import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../test/fakeBridge';
import { formatDate } from './format';
import { calendarDay, currentMonth, currentYear, forgetProgramZone, loadProgramZone, programZone, setProgramZone, today } from './today';

// The tests' own zone (the web view's here) is America/Panama: a program in another zone
// shows that the program's zone is the one read.
afterEach(() => setProgramZone(process.env.TZ));

describe("the program's calendar", () => {
  it.each([
    // 19:30 in Panama on 17 December is 00:30 on the 18th in UTC.
    ['America/Panama', '2026-12-18T00:30:00Z', '2026-12-17', { year: 2026, month: 11 }],
    ['UTC', '2026-12-18T00:30:00Z', '2026-12-18', { year: 2026, month: 11 }],
    // New Year's Eve evening in Panama: still December of the old year.
    ['America/Panama', '2027-01-01T04:59:59Z', '2026-12-31', { year: 2026, month: 11 }],
    ['America/Panama', '2027-01-01T05:00:00Z', '2027-01-01', { year: 2027, month: 0 }],
    // A zone ahead of UTC: already the next day before midnight UTC.
    ['Asia/Tokyo', '2026-02-28T15:00:00Z', '2026-03-01', { year: 2026, month: 2 }],
  ])('in %s the instant %s is %s', (zone, instant, day, month) => {
    setProgramZone(zone);
    const now = new Date(instant);
    expect(today(now)).toBe(day);
    expect(currentMonth(now)).toEqual(month);
    expect(currentYear(now)).toBe(month.year);
  });

  it.each([[''], ['Marte/Olympus'], [undefined], [42]])('a zone the web view cannot read (%j) leaves its own', (name) => {
    setProgramZone(name);
    expect(programZone()).toBeUndefined();
    // The tests' own zone is Panama's.
    expect(calendarDay(new Date('2026-12-18T00:30:00Z'))).toEqual({ year: 2026, month: 11, day: 17 });
  });

  it('a time stamp shows the day of the program, a bare date its own day in every zone', () => {
    setProgramZone('Asia/Tokyo');
    expect(formatDate('2026-12-17T20:00:00Z')).toBe(formatDate('2026-12-18'));
    // A bare day is not moved by the zone: noon in Tokyo of the 17th is the 17th.
    expect(formatDate('2026-12-17')).toBe(formatDate('2026-12-17T03:00:00Z'));
    expect(formatDate('2026-12-17')).not.toBe(formatDate('2026-12-18'));
    setProgramZone('America/Panama');
    expect(formatDate('2026-12-18T00:30:00Z')).toBe(formatDate('2026-12-17'));
  });

  it('the zone is asked of the program once; a refusal keeps the web view’s own', async () => {
    forgetProgramZone();
    const fake = installFakeBridge({
      'App.GetTimeZone': () => {
        throw 'internal: no zone';
      },
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await loadProgramZone();
    await loadProgramZone();
    expect(fake.calls.filter((c) => c.method === 'GetTimeZone')).toHaveLength(1);
    expect(programZone()).toBeUndefined();
    expect(error).toHaveBeenCalled();
  });
});
