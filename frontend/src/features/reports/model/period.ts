// The period of the community reports: its default and the request it makes.

import type { ReportPeriod } from '../../../lib/calls/report';
import type { MonthValue } from '../../../lib/months';
import { currentMonth } from '../../../lib/today';

/** The last month "Hasta" starts on: June. */
const LATEST_DEFAULT_END = 5;

export interface Period {
  from: MonthValue;
  to: MonthValue;
}

/** January of this year to the earlier of this month and June of this year. */
export function defaultPeriod(now: Date = new Date()): Period {
  const { year, month } = currentMonth(now);
  return {
    from: { month: 0, year },
    to: { month: Math.min(month, LATEST_DEFAULT_END), year },
  };
}

/** The request's period (months 1-12); their order is left to the generation to judge. */
export function reportPeriod({ from, to }: Period): ReportPeriod {
  return { startMonth: from.month + 1, startYear: from.year, endMonth: to.month + 1, endYear: to.year };
}
