// The ledger's bank reconciliation: a range of whole months against the closing balance
// of the bank statement.

import { useState, type FormEvent } from 'react';
import { Input } from '../../../components/fields';
import { FormField } from '../../../components/FormField';
import { MonthPicker } from '../../../components/MonthPicker';
import { Badge } from '../../../components/ui/badge';
import { Button } from '../../../components/ui/button';
import { FinanceController, type ReconciliationRequest } from '../../../lib/calls/finance';
import { formatMoney } from '../../../lib/format';
import { daysInMonth, monthKey, rangeText, type MonthValue } from '../../../lib/months';
import { readAmount } from './TransactionDialog';
import { ValidatedForm } from '../../../components/ValidatedForm';

interface Reconciliation {
  totalIncomes: number;
  cuotasIncome: number;
  chargesIncome: number;
  otherIncome: number;
  totalExpenses: number;
  systemBalance: number;
  bankBalance: number;
  cashDiscrepancy: number;
}

/** The request of a month range: the 1st of the first month to the last day of the last. */
export function reconciliationRequest(
  start: MonthValue,
  end: MonthValue,
  bankBalance: number,
  includeCharges: boolean,
): ReconciliationRequest {
  const lastDay = String(daysInMonth(end.year, end.month)).padStart(2, '0');
  return {
    startDate: `${monthKey(start)}-01`,
    endDate: `${monthKey(end)}-${lastDay}`,
    bankBalanceCents: Math.round(bankBalance * 100),
    includeCharges,
  };
}

export function ReconciliationTab() {
  const [start, setStart] = useState<MonthValue | null>(null);
  const [end, setEnd] = useState<MonthValue | null>(null);
  const [bankText, setBankText] = useState('');
  const [includeCharges, setIncludeCharges] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState<{ data: Reconciliation; start: MonthValue; end: MonthValue } | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (loading) return;
    if (!start || !end) {
      setError('Selecciona el mes y año de inicio y fin para la conciliación.');
      return;
    }
    setError('');
    setLoading(true);
    try {
      const r = await FinanceController.CalculateReconciliation(
        reconciliationRequest(start, end, readAmount(bankText), includeCharges),
      );
      setResult({
        start,
        end,
        data: {
          totalIncomes: r.totalIncomesCents / 100,
          cuotasIncome: r.cuotasIncomeCents / 100,
          chargesIncome: r.chargesIncomeCents / 100,
          otherIncome: r.otherIncomeCents / 100,
          totalExpenses: r.totalExpensesCents / 100,
          systemBalance: r.systemBalanceCents / 100,
          bankBalance: r.bankBalanceCents / 100,
          cashDiscrepancy: r.cashDiscrepancyCents / 100,
        },
      });
    } catch {
      setError('No se pudo calcular el cuadre.');
    } finally {
      setLoading(false);
    }
  };

  const shown = result && !loading ? result : null;
  const d = shown?.data;
  return (
    <div className="space-y-6">
      <section aria-labelledby="reconcile-title" className="rounded-xl border border-border bg-card p-6 shadow-sm">
        <h2 id="reconcile-title" className="font-semibold leading-none">
          Conciliación Bancaria
        </h2>
        <p className="mt-1.5 text-sm text-muted-foreground">
          Compara los registros de tu libro contable contra el extracto real de tu cuenta bancaria.
        </p>
        <ValidatedForm className="mt-4 grid gap-4 md:grid-cols-4 md:items-end" onSubmit={(e) => void submit(e)}>
          <FormField id="reconcile-start" label="Mes y año — desde">
            <MonthPicker id="reconcile-start" value={start} onChange={setStart} placeholder="Desde (mes y año)" disabled={loading} />
          </FormField>
          <FormField id="reconcile-end" label="Mes y año — hasta">
            <MonthPicker id="reconcile-end" value={end} onChange={setEnd} placeholder="Hasta (mes y año)" disabled={loading} />
          </FormField>
          <FormField id="reconcile-bank" label="Saldo final bancario">
            <Input
              type="number"
              step={0.01}
              placeholder="0.00"
              disabled={loading}
              value={bankText}
              onChange={(e) => setBankText(e.target.value)}
            />
          </FormField>
          <Button type="submit" disabled={loading}>
            {loading ? 'Conciliando…' : 'Conciliar Saldos'}
          </Button>
          <label className="flex items-center gap-2 text-sm md:col-span-4">
            <input
              type="checkbox"
              checked={includeCharges}
              disabled={loading}
              onChange={(e) => setIncludeCharges(e.target.checked)}
            />
            Incluir cargos/multas <span className="text-muted-foreground">(desmarcado = solo cuotas)</span>
          </label>
        </ValidatedForm>
        {start && end && (
          <p className="mt-3 text-sm" data-testid="reconcile-range">
            Rango seleccionado: {rangeText(start, end)}
          </p>
        )}
      </section>

      {error && (
        <p role="alert" className="rounded-md border border-destructive/40 bg-destructive/10 p-3 text-sm text-destructive">
          {error}
        </p>
      )}
      {loading && <div className="h-24 animate-pulse rounded-xl bg-muted" aria-hidden="true" />}

      {shown && d && (
        <section aria-labelledby="reconcile-result" className="rounded-xl border border-border bg-card p-6 shadow-sm">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <div>
              <h2 id="reconcile-result" className="font-semibold leading-none">
                Resultado del Cuadre
              </h2>
              <p className="mt-1.5 text-sm text-muted-foreground">Rango: {rangeText(shown.start, shown.end)}</p>
            </div>
            <Badge variant={d.cashDiscrepancy === 0 ? 'default' : 'destructive'}>
              {d.cashDiscrepancy === 0 ? 'Caja Conciliada' : 'Descuadre Detectado'}
            </Badge>
          </div>
          <div className="mt-4 grid gap-4 md:grid-cols-3">
            <div className="rounded-lg border border-border p-4" data-testid="reconcile-system">
              <h3 className="text-sm font-medium">Flujo Neto (Sistema)</h3>
              <p className={`mt-2 text-2xl font-semibold ${d.systemBalance >= 0 ? 'text-green-700' : 'text-destructive'}`}>
                {formatMoney(d.systemBalance)}
              </p>
              <dl className="mt-3 space-y-1 text-sm">
                <div className="flex justify-between">
                  <dt>Ingresos:</dt>
                  <dd>+{formatMoney(d.totalIncomes)}</dd>
                </div>
                <div className="flex justify-between pl-4 text-muted-foreground">
                  <dt>Cuotas/Mensualidades:</dt>
                  <dd>+{formatMoney(d.cuotasIncome)}</dd>
                </div>
                {d.chargesIncome > 0 && (
                  <div className="flex justify-between pl-4 text-muted-foreground">
                    <dt>Cargos/Multas:</dt>
                    <dd>+{formatMoney(d.chargesIncome)}</dd>
                  </div>
                )}
                {d.otherIncome > 0 && (
                  <div className="flex justify-between pl-4 text-muted-foreground">
                    <dt>Otros Ingresos:</dt>
                    <dd>+{formatMoney(d.otherIncome)}</dd>
                  </div>
                )}
                <div className="flex justify-between">
                  <dt>Gastos:</dt>
                  <dd>-{formatMoney(d.totalExpenses)}</dd>
                </div>
              </dl>
            </div>
            <div className="rounded-lg border border-border p-4" data-testid="reconcile-bank-box">
              <h3 className="text-sm font-medium">Saldo Final en Banco</h3>
              <p className="mt-2 text-2xl font-semibold">{formatMoney(d.bankBalance)}</p>
              <p className="mt-3 text-sm text-muted-foreground">Saldo informado en tu extracto para la conciliación.</p>
            </div>
            <div className="rounded-lg border border-border p-4" data-testid="reconcile-difference">
              <h3 className="text-sm font-medium">Diferencia / Ajuste</h3>
              <p className={`mt-2 text-2xl font-semibold ${d.cashDiscrepancy === 0 ? 'text-green-700' : 'text-amber-600'}`}>
                {formatMoney(d.cashDiscrepancy)}
              </p>
              {d.cashDiscrepancy === 0 ? (
                <p className="mt-3 text-sm">✓ Saldos coincidentes y cuadrados.</p>
              ) : (
                <div className="mt-3 space-y-2 text-sm">
                  <p>
                    <strong>Operación:</strong> Banco ({formatMoney(d.bankBalance)}) - Sistema ({formatMoney(d.systemBalance)}) ={' '}
                    {formatMoney(d.cashDiscrepancy)}
                  </p>
                  <p className="text-muted-foreground">
                    <strong>Nota de saldo inicial:</strong> Dado que el sistema no conoce tu saldo bancario al inicio del
                    período ({monthKey(shown.start)}), esta diferencia suele corresponder al saldo inicial acumulado en tu
                    cuenta bancaria.
                  </p>
                </div>
              )}
            </div>
          </div>
        </section>
      )}
    </div>
  );
}
