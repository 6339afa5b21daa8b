// The reconciliation's result: the system's net flow with its parts, the bank's closing
// balance and the difference between them.

import { SectionHeading } from '../../../components/surfaces';
import { Badge } from '../../../components/ui/badge';
import { formatMoney } from '../../../lib/format';
import { monthKey, rangeText, type MonthValue } from '../../../lib/months';
import type { Reconciliation } from '../model/reconciliation';

const money = (cents: number) => formatMoney(cents / 100);

function Line({ label, value, part = false }: { label: string; value: string; part?: boolean }) {
  return (
    <div className={part ? 'flex justify-between pl-4 text-muted-foreground' : 'flex justify-between'}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

export function ReconciliationResult({ data: d, start, end }: { data: Reconciliation; start: MonthValue; end: MonthValue }) {
  const balanced = d.cashDiscrepancyCents === 0;
  return (
    <section aria-labelledby="reconcile-result" className="rounded-xl border border-border bg-card p-6 shadow-sm">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div>
          <SectionHeading id="reconcile-result" title="Resultado del Cuadre" description={`Rango: ${rangeText(start, end)}`} />
        </div>
        <Badge variant={balanced ? 'default' : 'destructive'}>{balanced ? 'Caja Conciliada' : 'Descuadre Detectado'}</Badge>
      </div>
      <div className="mt-4 grid gap-4 md:grid-cols-3">
        <div className="rounded-lg border border-border p-4" data-testid="reconcile-system">
          <h3 className="text-sm font-medium">Flujo Neto (Sistema)</h3>
          <p className={`mt-2 text-2xl font-semibold ${d.systemBalanceCents >= 0 ? 'text-green-700' : 'text-destructive'}`}>
            {money(d.systemBalanceCents)}
          </p>
          <dl className="mt-3 space-y-1 text-sm">
            <Line label="Ingresos:" value={`+${money(d.totalIncomesCents)}`} />
            <Line label="Cuotas/Mensualidades:" value={`+${money(d.cuotasIncomeCents)}`} part />
            {d.chargesIncomeCents > 0 && <Line label="Cargos/Multas:" value={`+${money(d.chargesIncomeCents)}`} part />}
            {d.otherIncomeCents > 0 && <Line label="Otros Ingresos:" value={`+${money(d.otherIncomeCents)}`} part />}
            <Line label="Gastos:" value={`-${money(d.totalExpensesCents)}`} />
          </dl>
        </div>
        <div className="rounded-lg border border-border p-4" data-testid="reconcile-bank-box">
          <h3 className="text-sm font-medium">Saldo Final en Banco</h3>
          <p className="mt-2 text-2xl font-semibold">{money(d.bankBalanceCents)}</p>
          <p className="mt-3 text-sm text-muted-foreground">Saldo informado en tu extracto para la conciliación.</p>
        </div>
        <div className="rounded-lg border border-border p-4" data-testid="reconcile-difference">
          <h3 className="text-sm font-medium">Diferencia / Ajuste</h3>
          <p className={`mt-2 text-2xl font-semibold ${balanced ? 'text-green-700' : 'text-amber-600'}`}>
            {money(d.cashDiscrepancyCents)}
          </p>
          {balanced ? (
            <p className="mt-3 text-sm">✓ Saldos coincidentes y cuadrados.</p>
          ) : (
            <div className="mt-3 space-y-2 text-sm">
              <p>
                <strong>Operación:</strong> Banco ({money(d.bankBalanceCents)}) - Sistema ({money(d.systemBalanceCents)}) ={' '}
                {money(d.cashDiscrepancyCents)}
              </p>
              <p className="text-muted-foreground">
                <strong>Nota de saldo inicial:</strong> Dado que el sistema no conoce tu saldo bancario al inicio del
                período ({monthKey(start)}), esta diferencia suele corresponder al saldo inicial acumulado en tu
                cuenta bancaria.
              </p>
            </div>
          )}
        </div>
      </div>
    </section>
  );
}
