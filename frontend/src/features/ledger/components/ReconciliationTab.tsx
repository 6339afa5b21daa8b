// The ledger's bank reconciliation: a range of whole months against the closing balance
// of the bank statement.

import { useState, type FormEvent } from 'react';
import { FormField } from '../../../components/FormField';
import { MoneyField } from '../../../components/MoneyField';
import { MonthPicker } from '../../../components/MonthPicker';
import { SectionHeading } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';
import { ValidatedForm } from '../../../components/ValidatedForm';
import { moneyCents } from '../../../lib/money';
import { rangeText, type MonthValue } from '../../../lib/months';
import { reconcile } from '../calls/ledgerCalls';
import {
  BANK_BALANCE_RULES,
  MSG_MONTHS_MISSING,
  MSG_PERIOD_BACKWARDS,
  periodBackwards,
  reconcileFailure,
  reconciliationRequest,
  type Reconciliation,
} from '../model/reconciliation';
import { ReconciliationResult } from './ReconciliationResult';

export function ReconciliationTab() {
  const [start, setStart] = useState<MonthValue | null>(null);
  const [end, setEnd] = useState<MonthValue | null>(null);
  const [bankText, setBankText] = useState('');
  const [includeCharges, setIncludeCharges] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  // A range whose last month comes before its first, said under "hasta".
  const [periodError, setPeriodError] = useState('');
  const [result, setResult] = useState<{ data: Reconciliation; start: MonthValue; end: MonthValue } | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (loading) return;
    if (!start || !end) {
      setPeriodError('');
      setError(MSG_MONTHS_MISSING);
      return;
    }
    if (periodBackwards(start, end)) {
      setError('');
      setPeriodError(MSG_PERIOD_BACKWARDS);
      return;
    }
    setError('');
    setPeriodError('');
    setLoading(true);
    try {
      const data = await reconcile(reconciliationRequest(start, end, moneyCents(bankText, BANK_BALANCE_RULES), includeCharges));
      setResult({ start, end, data });
    } catch (reason) {
      const failure = reconcileFailure(reason);
      if ('period' in failure) setPeriodError(failure.period);
      else setError(failure.general);
    } finally {
      setLoading(false);
    }
  };

  // Choosing either month again drops the range's message until the next "Conciliar Saldos".
  const pickStart = (value: MonthValue | null) => {
    setStart(value);
    setPeriodError('');
  };
  const pickEnd = (value: MonthValue | null) => {
    setEnd(value);
    setPeriodError('');
  };

  const shown = result && !loading ? result : null;
  return (
    <div className="space-y-6">
      <section aria-labelledby="reconcile-title" className="rounded-xl border border-border bg-card p-6 shadow-sm">
        <SectionHeading
          id="reconcile-title"
          title="Conciliación Bancaria"
          description="Compara los registros de tu libro contable contra el extracto real de tu cuenta bancaria."
        />
        <ValidatedForm className="mt-4 grid gap-4 md:grid-cols-4 md:items-end" onSubmit={(e) => void submit(e)}>
          <FormField id="reconcile-start" label="Mes y año — desde">
            <MonthPicker id="reconcile-start" value={start} onChange={pickStart} placeholder="Desde (mes y año)" disabled={loading} />
          </FormField>
          <FormField id="reconcile-end" label="Mes y año — hasta" error={periodError}>
            <MonthPicker id="reconcile-end" value={end} onChange={pickEnd} placeholder="Hasta (mes y año)" disabled={loading} />
          </FormField>
          <MoneyField
            id="reconcile-bank"
            label="Saldo final bancario"
            rules={BANK_BALANCE_RULES}
            placeholder="0.00"
            disabled={loading}
            value={bankText}
            onChange={setBankText}
          />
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

      {shown && <ReconciliationResult data={shown.data} start={shown.start} end={shown.end} />}
    </div>
  );
}
