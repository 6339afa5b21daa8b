// The charges of the shown house, with the revert of a confirmed one.

import { StatusBadge } from '../../../components/StatusBadge';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../../components/table';
import { Button } from '../../../components/ui/button';
import { formatCents, formatDate } from '../../../lib/format';
import type { HistoryCharge } from '../model/history';

const CHARGE_COLUMNS = ['ID Cargo', 'Concepto', 'Monto', 'Fecha', 'Estado', 'Creado por', 'Acciones'];

export function ChargesTable({ charges, onRevert }: { charges: HistoryCharge[]; onRevert: (charge: HistoryCharge) => void }) {
  return (
    <TableFrame label="Cargos">
      <thead>
        <HeadRow titles={CHARGE_COLUMNS} />
      </thead>
      <tbody>
        {charges.map((c) => (
          <tr key={c.chargeID} className="border-b border-border">
            <OneLineCell className="px-2 py-2 font-mono text-xs">{c.chargeID}</OneLineCell>
            <TextCell className="px-2 py-2" text={c.concept} />
            <OneLineCell className="px-2 py-2 tabular-nums">{formatCents(c.amountCents)}</OneLineCell>
            <OneLineCell className="px-2 py-2">{formatDate(c.dateLogged)}</OneLineCell>
            <td className="px-2 py-2">
              <StatusBadge status={c.status} />
            </td>
            <TextCell className="px-2 py-2" text={c.createdBy || '—'} />
            <ActionsCell className="px-2 py-2">
              {c.status === 'confirmed' && (
                <Button variant="outline" size="sm" onClick={() => onRevert(c)}>
                  Revertir
                </Button>
              )}
            </ActionsCell>
          </tr>
        ))}
      </tbody>
    </TableFrame>
  );
}
