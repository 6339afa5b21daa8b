// The ledger's use of the bridge: the transactions (with the mapper from their record to
// what the page holds) and the reconciliation (whose record the page shows as it is).

import { FinanceController, type ReconciliationRequest, type TransactionResponse } from '../../../lib/calls/finance';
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

export async function listTransactions(filters: Filters): Promise<Transaction[]> {
  const answer = await FinanceController.ListTransactions(listRequest(filters));
  return (answer.transactions ?? []).map(toTransaction);
}

/** Records the form's transaction under the dialog's submission key. */
export async function recordTransaction(values: TransactionFormValues, submissionKey: string): Promise<void> {
  await FinanceController.RecordTransaction({ ...recordRequest(values), submissionKey });
}

export async function updateTransaction(transactionId: string, values: TransactionFormValues): Promise<void> {
  await FinanceController.UpdateTransaction({ transactionId, ...recordRequest(values) });
}

export async function deleteTransaction(transactionId: string): Promise<void> {
  await FinanceController.DeleteTransaction({ transactionId });
}

export async function reconcile(request: ReconciliationRequest): Promise<Reconciliation> {
  return FinanceController.CalculateReconciliation(request);
}
