// The dashboard's use of the bridge: the indicators and the year's overview, mapped to
// dollars, and the delinquency notice of one house.

import {
  AnnualOverview,
  DashboardController,
  NotificationController,
  type AnnualOverviewResponse,
  type DashboardResponse,
  type DelinquencyNoticeAnswer,
} from '../../../lib/calls/dashboard';
import type { DashboardData } from '../model/dashboard';

export type { AnnualOverviewResponse } from '../../../lib/calls/dashboard';

const dollars = (cents: number) => cents / 100;

export function toDashboardData(k: DashboardResponse): DashboardData {
  return {
    monthlyCollection: dollars(k.monthlyCollection),
    totalOutstanding: dollars(k.totalOutstanding),
    healthIndex: k.healthIndex,
    topDelinquent: (k.topDelinquent ?? []).map((d) => ({
      houseId: d.houseId,
      ownerName: d.ownerName,
      monthlyFee: dollars(d.monthlyFee),
      totalDebt: dollars(d.totalDebt),
    })),
    historicalTrend: (k.historicalTrend ?? []).map((m) => ({ month: m.month, total: dollars(m.total) })),
  };
}

/** The indicators (required) and the year's overview (shown when it could be read). */
export async function loadDashboard(
  year: number,
): Promise<{ kpis: DashboardData; annual: AnnualOverviewResponse | null }> {
  const [kpis, annual] = await Promise.allSettled([
    DashboardController.GetDashboardKPIs(),
    AnnualOverview.GetAnnualOverview({ year }),
  ]);
  if (kpis.status === 'rejected') throw kpis.reason;
  return { kpis: toDashboardData(kpis.value), annual: annual.status === 'fulfilled' ? annual.value : null };
}

export const sendDelinquencyNotice = (houseId: string): Promise<DelinquencyNoticeAnswer> =>
  NotificationController.SendDelinquencyNotice({ houseId });
