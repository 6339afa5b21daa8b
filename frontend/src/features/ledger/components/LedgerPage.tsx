// The ledger page "Libro Contable": the community's income and expense transactions with
// filters and paging, their creation, editing and deletion, and the bank reconciliation.

import { useState } from 'react';
import { toast } from 'sonner';
import { Tabs } from 'radix-ui';
import { Plus } from 'lucide-react';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { Input, NativeSelect } from '../../../components/fields';
import { FormField } from '../../../components/FormField';
import { Pager, pageCountOf } from '../../../components/Pager';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../../components/table';
import { Button } from '../../../components/ui/button';
import {
  FinanceController,
  type ListTransactionsRequest,
  type TransactionResponse,
  type TransactionType,
} from '../../../lib/calls/finance';
import { formatMoney } from '../../../lib/format';
import { useLoad } from '../../../lib/useLoad';
import { ReconciliationTab } from './ReconciliationTab';
import { TransactionDialog, type TransactionFormValues } from './TransactionDialog';

export const PAGE_SIZE = 10;

export interface Transaction {
  transactionId: string;
  type: TransactionType;
  amount: number;
  description: string;
  category: string;
  dateLogged: string;
  createdBy: string;
}

interface Filters {
  startDate: string;
  endDate: string;
  type: '' | TransactionType;
}

const COLUMNS = ['Fecha', 'Tipo', 'Monto', 'Descripción', 'Categoría', 'Creado por', 'Acciones'];

const TYPE_LABEL: Record<TransactionType, string> = { INCOME: 'Ingreso', EXPENSE: 'Gasto' };
const FILTER_LABEL: Record<TransactionType, string> = { INCOME: 'Ingresos', EXPENSE: 'Gastos' };

function fromResponse(t: TransactionResponse): Transaction {
  return {
    transactionId: t.transactionId,
    type: t.type,
    amount: t.amountCents / 100,
    description: t.description,
    category: t.category ?? '',
    dateLogged: t.dateLogged,
    createdBy: t.createdBy ?? '',
  };
}

/** Only the filters that are set. */
export function listRequest(filters: Filters): ListTransactionsRequest {
  const request: ListTransactionsRequest = {};
  if (filters.startDate) request.startDate = filters.startDate;
  if (filters.endDate) request.endDate = filters.endDate;
  if (filters.type) request.type = filters.type;
  return request;
}

function toRequest(values: TransactionFormValues) {
  return {
    type: values.type,
    amountCents: Math.round(values.amount * 100),
    description: values.description,
    category: values.category,
    dateLogged: values.dateLogged,
  };
}

export function LedgerPage() {
  const [filters, setFilters] = useState<Filters>({ startDate: '', endDate: '', type: '' });
  const [page, setPage] = useState(1);
  const list = useLoad(
    async () => {
      const answer = await FinanceController.ListTransactions(listRequest(filters));
      setPage(1);
      return (answer.transactions ?? []).map(fromResponse);
    },
    [filters],
    { failure: 'No se pudieron cargar las transacciones.', initial: [] },
  );
  const { data: transactions, loading, error } = list;

  const [createOpen, setCreateOpen] = useState(false);
  const [editOpen, setEditOpen] = useState(false);
  const [editing, setEditing] = useState<{ id: string; form: TransactionFormValues } | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<Transaction | null>(null);
  const [deleteOpen, setDeleteOpen] = useState(false);

  const setFilter = (field: keyof Filters, value: string) => setFilters((f) => ({ ...f, [field]: value }));
  const anyFilter = filters.startDate !== '' || filters.endDate !== '' || filters.type !== '';

  const pageCount = pageCountOf(transactions.length, PAGE_SIZE);
  const currentPage = Math.min(page, pageCount);
  const first = (currentPage - 1) * PAGE_SIZE;
  const shown = transactions.slice(first, first + PAGE_SIZE);

  const create = async (values: TransactionFormValues) => {
    await FinanceController.RecordTransaction(toRequest(values));
    toast.success('Transacción registrada correctamente.');
    void list.reload();
  };
  const update = async (values: TransactionFormValues) => {
    if (!editing) return;
    await FinanceController.UpdateTransaction({ transactionId: editing.id, ...toRequest(values) });
    toast.success('Transacción actualizada correctamente.');
    void list.reload();
  };
  const openEdit = (t: Transaction) => {
    setEditing({
      id: t.transactionId,
      form: {
        type: t.type,
        amount: t.amount,
        description: t.description,
        category: t.category ?? '',
        dateLogged: t.dateLogged.slice(0, 10),
      },
    });
    setEditOpen(true);
  };
  // A refusal closes the dialog and shows its message in the table's place.
  const confirmDelete = async () => {
    if (!deleteTarget) return;
    try {
      await FinanceController.DeleteTransaction({ transactionId: deleteTarget.transactionId });
      toast.success('Transacción eliminada.');
      void list.reload();
    } catch {
      list.setError('No se pudo eliminar la transacción.');
    }
  };

  return (
    <div className="space-y-6">
      <div className="flex flex-wrap items-center justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">Libro Contable</h1>
          <p className="text-sm text-muted-foreground">Registro de ingresos, gastos extra y comparación con tu banco</p>
        </div>
        <Button onClick={() => setCreateOpen(true)}>
          <Plus aria-hidden="true" />
          Nueva Transacción
        </Button>
      </div>

      <Tabs.Root defaultValue="transactions" className="space-y-4">
        <Tabs.List className="inline-flex gap-1 rounded-lg bg-muted p-1" aria-label="Secciones del libro contable">
          <Tabs.Trigger
            value="transactions"
            className="rounded-md px-3 py-1.5 text-sm data-[state=active]:bg-background data-[state=active]:shadow-sm"
          >
            Transacciones
          </Tabs.Trigger>
          <Tabs.Trigger
            value="reconciliation"
            className="rounded-md px-3 py-1.5 text-sm data-[state=active]:bg-background data-[state=active]:shadow-sm"
          >
            Conciliación Bancaria
          </Tabs.Trigger>
        </Tabs.List>

        <Tabs.Content value="transactions" className="space-y-4">
          <div className="grid gap-4 rounded-xl border border-border bg-card p-4 shadow-sm sm:grid-cols-3">
            <FormField id="ledger-from" label="Desde">
              <Input type="date" value={filters.startDate} onChange={(e) => setFilter('startDate', e.target.value)} />
            </FormField>
            <FormField id="ledger-to" label="Hasta">
              <Input type="date" value={filters.endDate} onChange={(e) => setFilter('endDate', e.target.value)} />
            </FormField>
            <FormField id="ledger-type" label="Tipo">
              <NativeSelect value={filters.type} onChange={(e) => setFilter('type', e.target.value)}>
                <option value="">Todos</option>
                <option value="INCOME">Ingresos</option>
                <option value="EXPENSE">Gastos</option>
              </NativeSelect>
            </FormField>
            {anyFilter && (
              <div className="flex flex-wrap items-center gap-2 sm:col-span-3" data-testid="ledger-chips">
                {filters.startDate && (
                  <Chip label={`Desde: ${filters.startDate}`} onClear={() => setFilter('startDate', '')} />
                )}
                {filters.endDate && <Chip label={`Hasta: ${filters.endDate}`} onClear={() => setFilter('endDate', '')} />}
                {filters.type && (
                  <Chip label={`Tipo: ${FILTER_LABEL[filters.type]}`} onClear={() => setFilter('type', '')} />
                )}
                <button
                  type="button"
                  className="text-sm text-primary underline-offset-4 hover:underline"
                  onClick={() => setFilters({ startDate: '', endDate: '', type: '' })}
                >
                  Limpiar filtros
                </button>
              </div>
            )}
          </div>

          <section aria-labelledby="ledger-list-title" className="rounded-xl border border-border bg-card p-6 shadow-sm">
            <h2 id="ledger-list-title" className="font-semibold leading-none">
              Transacciones
            </h2>
            <p className="mt-1.5 text-sm text-muted-foreground" data-testid="ledger-summary">
              {loading ? 'Cargando transacciones…' : `${transactions.length} transacciones`}
            </p>
            <div className="mt-4">
              {loading ? (
                <div className="space-y-2" aria-hidden="true">
                  {[0, 1, 2, 3].map((i) => (
                    <div key={i} className="h-10 animate-pulse rounded-md bg-muted" />
                  ))}
                </div>
              ) : error ? (
                <p role="alert" className="rounded-md border border-destructive/40 bg-destructive/10 p-3 text-sm text-destructive">
                  {error}
                </p>
              ) : transactions.length === 0 ? (
                <p className="text-sm text-muted-foreground">No hay transacciones registradas.</p>
              ) : (
                <>
                  <TableFrame label="Transacciones">
                      <thead>
                        <HeadRow titles={COLUMNS} lastRight />
                      </thead>
                      <tbody>
                        {shown.map((t) => (
                          <tr key={t.transactionId} className="border-b border-border last:border-0">
                            <OneLineCell>{t.dateLogged.slice(0, 10)}</OneLineCell>
                            <OneLineCell className={`p-2 ${t.type === 'INCOME' ? 'text-green-700' : 'text-destructive'}`}>
                              {TYPE_LABEL[t.type] ?? t.type}
                            </OneLineCell>
                            <OneLineCell className="p-2 tabular-nums">{formatMoney(t.amount)}</OneLineCell>
                            <TextCell text={t.description} />
                            <TextCell text={t.category || '—'} />
                            <TextCell text={t.createdBy || '—'} />
                            <ActionsCell>
                                <Button variant="outline" size="sm" onClick={() => openEdit(t)}>
                                  Editar
                                </Button>
                                <Button
                                  variant="outline"
                                  size="sm"
                                  className="text-destructive"
                                  onClick={() => {
                                    setDeleteTarget(t);
                                    setDeleteOpen(true);
                                  }}
                                >
                                  Eliminar
                                </Button>
                            </ActionsCell>
                          </tr>
                        ))}
                      </tbody>
                  </TableFrame>
                  <div className="mt-4">
                    <Pager
                      page={currentPage}
                      pageSize={PAGE_SIZE}
                      count={transactions.length}
                      noun="transacciones"
                      onPage={setPage}
                      testId="ledger-range"
                    />
                  </div>
                </>
              )}
            </div>
          </section>
        </Tabs.Content>

        <Tabs.Content value="reconciliation">
          <ReconciliationTab />
        </Tabs.Content>
      </Tabs.Root>

      <TransactionDialog open={createOpen} editing={null} onOpenChange={setCreateOpen} onSave={create} />
      <TransactionDialog open={editOpen} editing={editing?.form ?? null} onOpenChange={setEditOpen} onSave={update} />
      <ConfirmDialog
        open={deleteOpen}
        onOpenChange={setDeleteOpen}
        title="Eliminar Transacción"
        description={
          <>
            ¿Estás seguro de eliminar la transacción <strong>{deleteTarget?.description}</strong> por{' '}
            {formatMoney(deleteTarget?.amount ?? 0)}?
          </>
        }
        confirmLabel="Sí, eliminar"
        busyLabel="Eliminando…"
        destructive
        onConfirm={confirmDelete}
      >
        <p className="text-sm text-muted-foreground">Esta acción no se puede deshacer.</p>
      </ConfirmDialog>
    </div>
  );
}

function Chip({ label, onClear }: { label: string; onClear: () => void }) {
  return (
    <span className="inline-flex items-center gap-1 rounded-full bg-muted px-3 py-1 text-xs">
      {label}
      <button type="button" aria-label={`Quitar ${label}`} onClick={onClear}>
        ×
      </button>
    </span>
  );
}

export default LedgerPage;
