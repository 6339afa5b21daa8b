// "Principales Deudores": the houses that owe most, each with its delinquency notice.

import { Check, Loader2 } from 'lucide-react';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../../components/table';
import { Button } from '../../../components/ui/button';
import { formatMoney } from '../../../lib/format';
import { noticeOffered, type Debtor, type NoticeState } from '../model/dashboard';
import { Card } from './Cards';

interface Props {
  debtors: Debtor[];
  notices: Record<string, NoticeState>;
  onNotify: (houseId: string) => void;
}

export function TopDebtors({ debtors, notices, onNotify }: Props) {
  return (
    <Card title="Principales Deudores" description="Top 15 residencias con deuda">
      {debtors.length === 0 ? (
        <p className="text-sm text-muted-foreground">No hay deudores registrados.</p>
      ) : (
        <TableFrame label="Principales Deudores">
          <thead>
            <HeadRow titles={['Casa', 'Propietario', 'Cuota Mensual', 'Deuda Total', 'Acción']} lastRight />
          </thead>
          <tbody>
            {debtors.map((d) => (
              <tr key={d.houseId} className="border-b border-border last:border-0">
                <OneLineCell className="p-2 font-medium">{d.houseId}</OneLineCell>
                <TextCell text={d.ownerName} />
                <OneLineCell className="p-2 tabular-nums">{formatMoney(d.monthlyFee)}</OneLineCell>
                <OneLineCell className="p-2 tabular-nums text-destructive">{formatMoney(d.totalDebt)}</OneLineCell>
                <ActionsCell>
                  <NoticeButton state={notices[d.houseId]} onClick={() => onNotify(d.houseId)} />
                </ActionsCell>
              </tr>
            ))}
          </tbody>
        </TableFrame>
      )}
    </Card>
  );
}

function NoticeButton({ state, onClick }: { state: NoticeState | undefined; onClick: () => void }) {
  return (
    <Button variant="outline" size="sm" disabled={!noticeOffered(state)} onClick={onClick}>
      {state === 'sending' ? (
        <>
          <Loader2 className="animate-spin" aria-hidden="true" />
          Enviando...
        </>
      ) : state === 'sent' ? (
        <>
          <Check aria-hidden="true" />
          Enviado
        </>
      ) : state === 'unconfirmed' ? (
        'Sin confirmar'
      ) : (
        'Notificar'
      )}
    </Button>
  );
}
