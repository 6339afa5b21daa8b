// PaymentController: single, bulk and month-range payments, settled months, a house's
// history and the year's overview. Amounts travel in cents.

import type { ErrorCode } from '../refusal';
import { boundObject } from './define';

/** One payment as the back end answers it. */
export interface PaymentRecord {
  paymentId: string;
  houseId: string;
  amountCents: number;
  monthPaid: string;
  status: string;
  dateLogged: string;
  batchId?: string;
  createdBy?: string;
  description?: string;
}

export interface RegisterPaymentRequest {
  houseId: string;
  amountCents: number;
  monthPaid: string;
  dateLogged?: string;
  /** The registration dialog's submission key (lib/submission.ts). */
  submissionKey?: string;
}

export interface SettleMonthRequest {
  houseId: string;
  monthPaid: string;
  description: string;
}

export interface BulkPaymentItemRequest {
  houseId: string;
  amountCents: number;
  monthPaid: string;
}

export interface ExtraordinaryPaymentsRequest {
  residences: string[];
  fromMonth: string;
  toMonth: string;
}

/**
 * One failed item of a month-range (or bulk) answer: its text, and the code a single
 * payment's refusal of the same failure has ("not_found" for a house without a record).
 */
export interface BatchItemResult {
  index: number;
  error?: string;
  code?: ErrorCode;
  houseId?: string;
  details?: string;
}

export interface BulkPaymentResponse {
  total: number;
  succeeded: number;
  failed: number;
  skipped?: number;
  items?: BatchItemResult[];
}

/** One house of the annual overview (GetAnnualOverview). */
export interface ResidenceAnnualStatus {
  houseId: string;
  ownerName: string;
  monthlyFeeCents: number;
  paidMonths: string[];
  totalPaid: number;
  totalMonths: number;
  isDelinquent: boolean;
}

export interface MonthlyDelinquency {
  month: string;
  delinquentCount: number;
  paidCount: number;
  totalResidences: number;
  collectionRate: number;
}

/** The answer of GetAnnualOverview. */
export interface AnnualOverview {
  year: number;
  residences: ResidenceAnnualStatus[];
  monthlyDelinquency: MonthlyDelinquency[];
  totalResidences: number;
  fullyPaidCount: number;
  collectionRate: number;
}

export interface BatchIdAnswer {
  batchId: string;
}

/** "payment:progress" */
export interface PaymentProgressEvent {
  batchId: string;
  residenceId: string;
  monthPaid: string;
  status: string;
  error?: string;
  completed: number;
  total: number;
}

/** "payment:completed" */
export interface PaymentCompletedEvent {
  batchId: string;
  succeeded: number;
  failed: number;
  skipped: number;
  errors?: string[];
}

export const PAYMENT_PROGRESS_EVENT = 'payment:progress';
export const PAYMENT_COMPLETED_EVENT = 'payment:completed';

const bound = boundObject('PaymentController');

export const PaymentController = {
  RegisterPayment: bound.signedIn<RegisterPaymentRequest, PaymentRecord>('RegisterPayment'),
  SettleMonth: bound.signedIn<SettleMonthRequest, PaymentRecord>('SettleMonth'),
  GetPaymentHistory: bound.signedIn<{ houseId: string }, { houseId: string; payments?: PaymentRecord[] }>(
    'GetPaymentHistory',
  ),
  GetAnnualOverview: bound.signedIn<{ year: number }, AnnualOverview>('GetAnnualOverview'),
  BulkRegisterPayments: bound.signedIn<{ payments: BulkPaymentItemRequest[] }, BatchIdAnswer>('BulkRegisterPayments'),
  RegisterExtraordinaryPayments: bound.signedIn<ExtraordinaryPaymentsRequest, BulkPaymentResponse>(
    'RegisterExtraordinaryPayments',
  ),
};
