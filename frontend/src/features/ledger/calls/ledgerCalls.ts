// The ledger's use of the bridge: the transactions and the reconciliation, with the
// mappers from their records to what the page holds.

import {
  FinanceController,
  type ReconciliationRequest,
  type ReconciliationResponse,
  type TransactionResponse,
} from '../../../lib/calls/finance';
import type { Reconciliation } from '../model/reconciliation';
import { listRequest, recordRequest, type Filters, type Transaction, type TransactionFormValues } from '../model/transactions';

/** A transaction record as the page holds it. */
export function toTransaction(t: TransactionResponse): Transaction {
  return {
    transactionId: t.transactionId,
    type: t.type,
    amountCents: t.amountCents,
    description: t.description,
    category: t.category ?? '',
    dateLogged: t.dateLogged,
    createdBy: t.createdBy ?? '',
  };
}

/** A reconciliation record as the page holds it. */
export function toReconciliation(r: ReconciliationResponse): Reconciliation {
  return {
    totalIncomesCents: r.totalIncomesCents,
    cuotasIncomeCents: r.cuotasIncomeCents,
    chargesIncomeCents: r.chargesIncomeCents,
    otherIncomeCents: r.otherIncomeCents,
    totalExpensesCents: r.totalExpensesCents,
    systemBalanceCents: r.systemBalanceCents,
    bankBalanceCents: r.bankBalanceCents,
    cashDiscrepancyCents: r.cashDiscrepancyCents,
  };
}

export async function listTransactions(filters: Filters): Promise<Transaction[]> {
  const answer = await FinanceController.ListTransactions(listRequest(filters));
  return (answer.transactions ?? []).map(toTransaction);
}

export async function recordTransaction(values: TransactionFormValues): Promise<void> {
  await FinanceController.RecordTransaction(recordRequest(values));
}

export async function updateTransaction(transactionId: string, values: TransactionFormValues): Promise<void> {
  await FinanceController.UpdateTransaction({ transactionId, ...recordRequest(values) });
}

export async function deleteTransaction(transactionId: string): Promise<void> {
  await FinanceController.DeleteTransaction({ transactionId });
}

export async function reconcile(request: ReconciliationRequest): Promise<Reconciliation> {
  return toReconciliation(await FinanceController.CalculateReconciliation(request));
}
