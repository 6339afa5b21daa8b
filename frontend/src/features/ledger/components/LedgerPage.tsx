// The ledger page "Libro Contable": the community's income and expense transactions with
// filters and paging, their creation, editing and deletion, and the bank reconciliation.

import { useState } from 'react';
import { toast } from 'sonner';
import { Tabs } from 'radix-ui';
import { Plus } from 'lucide-react';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { Button } from '../../../components/ui/button';
import { formatMoney } from '../../../lib/format';
import { useLoad } from '../../../lib/useLoad';
import { deleteTransaction, listTransactions, recordTransaction, updateTransaction } from '../calls/ledgerCalls';
import { formOf, NO_FILTERS, type Filters, type Transaction, type TransactionFormValues } from '../model/transactions';
import { ReconciliationTab } from './ReconciliationTab';
import { TransactionDialog } from './TransactionDialog';
import { TransactionFilters } from './TransactionFilters';
import { TransactionList } from './TransactionList';

const TAB_CLASS = 'rounded-md px-3 py-1.5 text-sm data-[state=active]:bg-background data-[state=active]:shadow-sm';

export function LedgerPage() {
  const [filters, setFilters] = useState<Filters>(NO_FILTERS);
  const [page, setPage] = useState(1);
  const list = useLoad(
    async () => {
      const transactions = await listTransactions(filters);
      setPage(1);
      return transactions;
    },
    [filters],
    { failure: 'No se pudieron cargar las transacciones.', initial: [] },
  );

  const [createOpen, setCreateOpen] = useState(false);
  const [editOpen, setEditOpen] = useState(false);
  const [editing, setEditing] = useState<{ id: string; form: TransactionFormValues } | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<Transaction | null>(null);
  const [deleteOpen, setDeleteOpen] = useState(false);

  const create = async (values: TransactionFormValues, submissionKey: string) => {
    await recordTransaction(values, submissionKey);
    toast.success('Transacción registrada correctamente.');
    void list.reload();
  };
  const update = async (values: TransactionFormValues) => {
    if (!editing) return;
    await updateTransaction(editing.id, values);
    toast.success('Transacción actualizada correctamente.');
    void list.reload();
  };
  const openEdit = (t: Transaction) => {
    setEditing({ id: t.transactionId, form: formOf(t) });
    setEditOpen(true);
  };
  const openDelete = (t: Transaction) => {
    setDeleteTarget(t);
    setDeleteOpen(true);
  };
  // A refusal closes the dialog and shows its message in the table's place.
  const confirmDelete = async () => {
    if (!deleteTarget) return;
    try {
      await deleteTransaction(deleteTarget.transactionId);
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
          <h2 className="text-2xl font-semibold tracking-tight">Libro Contable</h2>
          <p className="text-sm text-muted-foreground">Registro de ingresos, gastos extra y comparación con tu banco</p>
        </div>
        <Button onClick={() => setCreateOpen(true)}>
          <Plus aria-hidden="true" />
          Nueva Transacción
        </Button>
      </div>

      <Tabs.Root defaultValue="transactions" className="space-y-4">
        <Tabs.List className="inline-flex gap-1 rounded-lg bg-muted p-1" aria-label="Secciones del libro contable">
          <Tabs.Trigger value="transactions" className={TAB_CLASS}>
            Transacciones
          </Tabs.Trigger>
          <Tabs.Trigger value="reconciliation" className={TAB_CLASS}>
            Conciliación Bancaria
          </Tabs.Trigger>
        </Tabs.List>

        <Tabs.Content value="transactions" className="space-y-4">
          <TransactionFilters filters={filters} onChange={setFilters} />
          <TransactionList
            transactions={list.data}
            loading={list.loading}
            error={list.error}
            page={page}
            onPage={setPage}
            onEdit={openEdit}
            onDelete={openDelete}
            onRetry={() => void list.reload()}
          />
        </Tabs.Content>

        <Tabs.Content value="reconciliation">
          <ReconciliationTab />
        </Tabs.Content>
      </Tabs.Root>

      <TransactionDialog
        open={createOpen}
        editing={null}
        onOpenChange={setCreateOpen}
        onSave={create}
        onUnconfirmed={() => void list.reload()}
      />
      <TransactionDialog open={editOpen} editing={editing?.form ?? null} onOpenChange={setEditOpen} onSave={update} />
      <ConfirmDialog
        open={deleteOpen}
        onOpenChange={setDeleteOpen}
        title="Eliminar Transacción"
        description={
          <>
            ¿Estás seguro de eliminar la transacción <strong>{deleteTarget?.description}</strong> por{' '}
            {formatMoney((deleteTarget?.amountCents ?? 0) / 100)}?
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

export default LedgerPage;
