// FinanceController: the community's income and expense transactions and the bank
// reconciliation. Amounts travel in cents, dates as "YYYY-MM-DD".

import { boundObject, type SuccessAnswer } from './define';

export type TransactionType = 'INCOME' | 'EXPENSE';

/** One transaction as the back end answers it. */
export interface TransactionResponse {
  transactionId: string;
  type: TransactionType;
  amountCents: number;
  description: string;
  /** Left out when empty. */
  category?: string;
  dateLogged: string;
  /** Left out when empty. */
  createdBy?: string;
}

export interface TransactionFields {
  type: TransactionType;
  amountCents: number;
  description: string;
  category: string;
  dateLogged: string;
}

export interface RecordTransactionRequest extends TransactionFields {
  /** The transaction dialog's submission key (lib/submission.ts). */
  submissionKey?: string;
}

export interface UpdateTransactionRequest extends TransactionFields {
  transactionId: string;
}

/** Only the filters that are set are sent. */
export interface ListTransactionsRequest {
  startDate?: string;
  endDate?: string;
  type?: TransactionType;
}

export interface ReconciliationRequest {
  startDate: string;
  endDate: string;
  bankBalanceCents: number;
  includeCharges: boolean;
}

export interface ReconciliationResponse {
  totalIncomesCents: number;
  cuotasIncomeCents: number;
  chargesIncomeCents: number;
  otherIncomeCents: number;
  totalExpensesCents: number;
  systemBalanceCents: number;
  bankBalanceCents: number;
  cashDiscrepancyCents: number;
}

const bound = boundObject('FinanceController');

export const FinanceController = {
  RecordTransaction: bound.signedIn<RecordTransactionRequest, TransactionResponse>('RecordTransaction'),
  ListTransactions: bound.signedIn<ListTransactionsRequest, { transactions?: TransactionResponse[] }>(
    'ListTransactions',
  ),
  UpdateTransaction: bound.signedIn<UpdateTransactionRequest, TransactionResponse>('UpdateTransaction'),
  DeleteTransaction: bound.signedIn<{ transactionId: string }, SuccessAnswer>('DeleteTransaction'),
  CalculateReconciliation: bound.signedIn<ReconciliationRequest, ReconciliationResponse>('CalculateReconciliation'),
};
