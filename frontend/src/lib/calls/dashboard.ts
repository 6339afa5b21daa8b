// DashboardController, NotificationController and the payment controller's annual
// overview: what the dashboard reads and the delinquency notice it sends. Amounts in cents.

import { boundObject, type SuccessAnswer } from './define';

export interface DashboardResponse {
  monthlyCollection: number;
  totalOutstanding: number;
  healthIndex: number;
  topDelinquent?: { houseId: string; ownerName: string; monthlyFee: number; totalDebt: number }[];
  historicalTrend?: { month: string; total: number }[];
}

export interface MonthlyDelinquencyResponse {
  month: string;
  delinquentCount: number;
  paidCount: number;
  totalResidences: number;
  collectionRate: number;
}

export interface AnnualOverviewResponse {
  year: number;
  totalResidences: number;
  fullyPaidCount: number;
  collectionRate: number;
  monthlyDelinquency?: MonthlyDelinquencyResponse[];
}

export const DashboardController = {
  GetDashboardKPIs: boundObject('DashboardController').signedIn<void, DashboardResponse>('GetDashboardKPIs'),
};

export const AnnualOverview = {
  GetAnnualOverview: boundObject('PaymentController').signedIn<{ year: number }, AnnualOverviewResponse>(
    'GetAnnualOverview',
  ),
};

const notifications = boundObject('NotificationController');

/**
 * The counts of a notice run: queued, refused or not sent, and handed to the queue with the
 * answer lost (the owner may have it); for one requested house that got nothing, why, in Spanish.
 */
export interface DelinquencyNoticeAnswer {
  notified: number;
  failed: number;
  unconfirmed?: number;
  reason?: string;
}

export const NotificationController = {
  SendReminder: notifications.signedIn<{ houseId: string }, SuccessAnswer>('SendReminder'),
  SendDelinquencyNotice: notifications.signedIn<{ houseId?: string }, DelinquencyNoticeAnswer>('SendDelinquencyNotice'),
};
