// The ledger's transactions as the page holds them, the list's filters and the form of
// the create and edit dialogs. Amounts stay in whole cents; the form holds the amount as
// typed (in dollars) until it is sent.

import type { ListTransactionsRequest, TransactionFields, TransactionType } from '../../../lib/calls/finance';
import { moneyCents, moneyText, type MoneyRules } from '../../../lib/money';
import { today } from '../../../lib/today';

export const PAGE_SIZE = 10;

export interface Transaction {
  transactionId: string;
  type: TransactionType;
  amountCents: number;
  description: string;
  category: string;
  dateLogged: string;
  createdBy: string;
}

export interface Filters {
  startDate: string;
  endDate: string;
  type: '' | TransactionType;
}

export const NO_FILTERS: Filters = { startDate: '', endDate: '', type: '' };

export const TYPE_LABEL: Record<TransactionType, string> = { INCOME: 'Ingreso', EXPENSE: 'Gasto' };
export const FILTER_LABEL: Record<TransactionType, string> = { INCOME: 'Ingresos', EXPENSE: 'Gastos' };

/** Only the filters that are set. */
export function listRequest(filters: Filters): ListTransactionsRequest {
  const request: ListTransactionsRequest = {};
  if (filters.startDate) request.startDate = filters.startDate;
  if (filters.endDate) request.endDate = filters.endDate;
  if (filters.type) request.type = filters.type;
  return request;
}

export function anyFilter(filters: Filters): boolean {
  return filters.startDate !== '' || filters.endDate !== '' || filters.type !== '';
}

export interface TransactionFormValues {
  type: TransactionType;
  /** Dollars, as typed. */
  amount: string;
  description: string;
  category: string;
  dateLogged: string;
}

/** A new form: an income without amount, dated the program's day of the moment it opens. */
export function emptyForm(now: Date = new Date()): TransactionFormValues {
  return { type: 'INCOME', amount: '', description: '', category: '', dateLogged: today(now) };
}

/** A transaction's amount: required and above 0. */
export const AMOUNT_RULES: MoneyRules = { positive: true };

/** The edit form of a transaction: its values, its day without the time. */
export function formOf(t: Transaction): TransactionFormValues {
  return {
    type: t.type,
    amount: moneyText(t.amountCents),
    description: t.description,
    category: t.category,
    dateLogged: t.dateLogged.slice(0, 10),
  };
}

/** The record the form sends. */
export function recordRequest(values: TransactionFormValues): TransactionFields {
  return {
    type: values.type,
    amountCents: moneyCents(values.amount, AMOUNT_RULES),
    description: values.description,
    category: values.category,
    dateLogged: values.dateLogged,
  };
}

/** The rows of one page of the list (the page held within the list's pages). */
export function pageOf<T>(list: T[], page: number, pageCount: number): { rows: T[]; page: number } {
  const current = Math.min(page, pageCount);
  const first = (current - 1) * PAGE_SIZE;
  return { rows: list.slice(first, first + PAGE_SIZE), page: current };
}
