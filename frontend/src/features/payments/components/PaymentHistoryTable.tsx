// The payments of the shown house: amount, month, date, state, how it was registered (one
// payment or a batch), its reason and who registered it.

import { StatusBadge } from '../../../components/StatusBadge';
import { HeadRow, OneLineCell, TableFrame, TextCell } from '../../../components/table';
import { Tooltip } from '../../../components/ui/tooltip';
import { formatCents, formatDate } from '../../../lib/format';
import type { HistoryPayment } from '../model/history';

const PAYMENT_COLUMNS = ['ID Pago', 'Monto', 'Mes', 'Fecha', 'Estado', 'Tipo', 'Motivo', 'Creado por'];

function BatchLabel({ batchID }: { batchID: string }) {
  if (!batchID) return '—';
  if (batchID === 'PAGO-UNICO') {
    return (
      <Tooltip label="Pago individual" side="top">
        <span>Único</span>
      </Tooltip>
    );
  }
  return (
    <Tooltip label={`Pagos agrupados — ${batchID}`} side="top">
      <span className="block max-w-32 truncate">{batchID}</span>
    </Tooltip>
  );
}

export function PaymentHistoryTable({ payments }: { payments: HistoryPayment[] }) {
  return (
    <TableFrame label="Pagos">
      <thead>
        <HeadRow titles={PAYMENT_COLUMNS} />
      </thead>
      <tbody>
        {payments.map((p) => (
          <tr key={p.paymentID} className="border-b border-border">
            <OneLineCell className="px-2 py-2 font-mono text-xs">{p.paymentID}</OneLineCell>
            <OneLineCell className="px-2 py-2 tabular-nums">{formatCents(p.amountCents)}</OneLineCell>
            <OneLineCell className="px-2 py-2">{p.monthPaid}</OneLineCell>
            <OneLineCell className="px-2 py-2">{formatDate(p.dateLogged)}</OneLineCell>
            <td className="px-2 py-2">
              <StatusBadge status={p.status} />
            </td>
            <OneLineCell className="px-2 py-2">
              <BatchLabel batchID={p.batchID} />
            </OneLineCell>
            <TextCell className="px-2 py-2" text={p.description || '—'} />
            <TextCell className="px-2 py-2" text={p.createdBy || '—'} />
          </tr>
        ))}
      </tbody>
    </TableFrame>
  );
}
