// The ledger's list of transactions: its count, the loading and failure states, one page
// of the table and the pager.

import { Pager, pageCountOf } from '../../../components/Pager';
import { listSummary, LoadError, SectionHeading } from '../../../components/surfaces';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../../components/table';
import { Button } from '../../../components/ui/button';
import { formatMoney } from '../../../lib/format';
import { PAGE_SIZE, pageOf, TYPE_LABEL, type Transaction } from '../model/transactions';

const COLUMNS = ['Fecha', 'Tipo', 'Monto', 'Descripción', 'Categoría', 'Creado por', 'Acciones'];

export interface TransactionListProps {
  transactions: Transaction[];
  loading: boolean;
  error: string | null;
  page: number;
  onPage: (page: number) => void;
  onEdit: (t: Transaction) => void;
  onDelete: (t: Transaction) => void;
  /** Loads the list again after a failure. */
  onRetry: () => void;
}

function TransactionRow({ t, onEdit, onDelete }: { t: Transaction; onEdit: () => void; onDelete: () => void }) {
  return (
    <tr className="border-b border-border last:border-0">
      <OneLineCell>{t.dateLogged.slice(0, 10)}</OneLineCell>
      <OneLineCell className={`p-2 ${t.type === 'INCOME' ? 'text-green-700' : 'text-destructive'}`}>
        {TYPE_LABEL[t.type] ?? t.type}
      </OneLineCell>
      <OneLineCell className="p-2 tabular-nums">{formatMoney(t.amountCents / 100)}</OneLineCell>
      <TextCell text={t.description} />
      <TextCell text={t.category || '—'} />
      <TextCell text={t.createdBy || '—'} />
      <ActionsCell>
        <Button variant="outline" size="sm" onClick={onEdit}>
          Editar
        </Button>
        <Button variant="outline" size="sm" className="text-destructive" onClick={onDelete}>
          Eliminar
        </Button>
      </ActionsCell>
    </tr>
  );
}

function ListBody({ transactions, loading, error, page, onPage, onEdit, onDelete, onRetry }: TransactionListProps) {
  if (loading) {
    return (
      <div className="space-y-2" aria-hidden="true">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="h-10 animate-pulse rounded-md bg-muted" />
        ))}
      </div>
    );
  }
  if (error) return <LoadError error={error} onRetry={onRetry} />;
  if (transactions.length === 0) return <p className="text-sm text-muted-foreground">No hay transacciones registradas.</p>;
  const shown = pageOf(transactions, page, pageCountOf(transactions.length, PAGE_SIZE));
  return (
    <>
      <TableFrame label="Transacciones">
        <thead>
          <HeadRow titles={COLUMNS} lastRight />
        </thead>
        <tbody>
          {shown.rows.map((t) => (
            <TransactionRow key={t.transactionId} t={t} onEdit={() => onEdit(t)} onDelete={() => onDelete(t)} />
          ))}
        </tbody>
      </TableFrame>
      <div className="mt-4">
        <Pager
          page={shown.page}
          pageSize={PAGE_SIZE}
          count={transactions.length}
          noun="transacciones"
          onPage={onPage}
          testId="ledger-range"
        />
      </div>
    </>
  );
}

export function TransactionList(props: TransactionListProps) {
  return (
    <section aria-labelledby="ledger-list-title" className="rounded-xl border border-border bg-card p-6 shadow-sm">
      <SectionHeading
        id="ledger-list-title"
        title="Transacciones"
        description={listSummary(props.loading, props.error, 'Cargando transacciones…', `${props.transactions.length} transacciones`)}
        summaryTestId="ledger-summary"
      />
      <div className="mt-4">
        <ListBody {...props} />
      </div>
    </section>
  );
}
