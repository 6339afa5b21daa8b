// The registration dialog of the payments page: a payment of one month for one house or for
// several, a range of months, a condoned month or range ("Paz y salvo"), and a charge.
// Several houses and every condonation start a background run: the dialog waits for the
// call's answer, closes only when the run has started and hands its identifier to the job
// guard; a refusal keeps it open with an error notice.

import { useEffect, useState, type ReactNode } from 'react';
import { Info, Plus } from 'lucide-react';
import { toast } from 'sonner';
import { Dialog, DialogActions } from '../../components/Dialog';
import { FormField } from '../../components/FormField';
import { FormAlert, Input, Label } from '../../components/fields';
import { MonthPicker } from '../../components/MonthPicker';
import { ResidencePicker } from '../../components/ResidencePicker';
import type { AnnualOverview, Residence } from '../../components/residence-filter';
import { Button } from '../../components/ui/button';
import { Tooltip } from '../../components/ui/tooltip';
import { ChargeController } from '../../lib/calls/charge';
import { PaymentController, type BulkPaymentResponse } from '../../lib/calls/payment';
import { SettlementController } from '../../lib/calls/settlement';
import { recordJob } from '../../lib/jobGuard';
import { parseMonthKey, monthKey } from '../../lib/months';
import { sessionToken } from '../../lib/session';
import { useSettlementStore } from '../../stores/settlement';
import { RangeSummary } from './RangeSummary';
import {
  initialForm,
  refusalMessage,
  refusalText,
  registrationCall,
  submitLabel,
  validate,
  withPazYSalvo,
  withRecordType,
  withScope,
  type Field,
  type FieldErrors,
  type RecordType,
  type RegistrationForm,
  type Scope,
} from './registration';

export interface RegistrationDialogProps {
  residences: Residence[];
  overview?: AnnualOverview | null;
  onSuccess?: () => void;
  /** The element that opens the dialog; by default a "Registrar" button. */
  trigger?: ReactNode;
  initialRecordType?: RecordType;
  presetHouse?: string;
}

const plural = (n: number, word: string, suffix = 's') => `${n} ${word}${n === 1 ? '' : suffix}`;

/** The notices of a month range's answer; throws the attempt's failure when nothing was registered. */
function reportRange(answer: BulkPaymentResponse, from: string, to: string): void {
  const succeeded = answer.succeeded ?? 0;
  const failed = answer.failed ?? 0;
  const skipped = answer.skipped ?? 0;
  if (succeeded === 0 && failed > 0) {
    const first = (answer.items ?? []).find((item) => item.error)?.error;
    throw first ?? `${plural(failed, 'pago')} fallaron.`;
  }
  if (skipped > 0 && succeeded === 0) toast.info('Todos los pagos en este rango ya estaban registrados.');
  if (succeeded > 0) {
    toast.success(`${succeeded} cuota${succeeded === 1 ? '' : 's'} registrada${succeeded === 1 ? '' : 's'} (${from} — ${to}).`);
  }
  if (failed > 0) toast.warning(`${plural(failed, 'pago')} no se pudieron registrar.`);
}

function Hint({ label }: { label: string }) {
  return (
    <Tooltip label={label} side="top">
      <button type="button" aria-label={label} className="text-muted-foreground hover:text-foreground">
        <Info className="size-3.5" aria-hidden="true" />
      </button>
    </Tooltip>
  );
}

function Segmented<T extends string>({
  label,
  value,
  options,
  onChange,
  disabled,
  hint,
}: {
  label: string;
  value: T;
  options: { value: T; label: string }[];
  onChange: (value: T) => void;
  disabled?: boolean;
  hint?: string;
}) {
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center gap-1.5">
        <span className="text-sm font-medium">{label}</span>
        {hint && <Hint label={hint} />}
      </div>
      <div role="group" aria-label={label} className="inline-flex w-fit rounded-md border border-border p-0.5">
        {options.map((o) => (
          <button
            key={o.value}
            type="button"
            aria-pressed={value === o.value}
            disabled={disabled}
            onClick={() => onChange(o.value)}
            className={
              value === o.value
                ? 'rounded bg-primary px-3 py-1 text-sm text-primary-foreground'
                : 'rounded px-3 py-1 text-sm hover:bg-muted'
            }
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function describe(form: RegistrationForm): string {
  if (form.recordType === 'charge') {
    return 'Registra una multa o cargo extraordinario para una residencia. A diferencia de un pago, un cargo no tiene mes asociado.';
  }
  const one = form.houses.length <= 1;
  if (form.scope === 'single-month') {
    return one
      ? 'Registra un pago para una residencia y un mes específico.'
      : 'Registra el mismo mes para varias residencias.';
  }
  return one
    ? 'Registra varios meses para una residencia en una sola operación.'
    : 'Registra un rango de meses para varias residencias en una sola operación.';
}

export function RegistrationDialog({
  residences,
  overview,
  onSuccess,
  trigger,
  initialRecordType = 'payment',
  presetHouse,
}: RegistrationDialogProps) {
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState<RegistrationForm>(() => initialForm(initialRecordType, presetHouse));
  const [errors, setErrors] = useState<FieldErrors>({});
  const [formError, setFormError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const settlementPhase = useSettlementStore((s) => s.phase);

  // A finished bulk settlement is reported once, by whichever dialog sees it first.
  useEffect(() => {
    if (settlementPhase !== 'completed') return;
    const store = useSettlementStore.getState();
    if (store.phase !== 'completed') return;
    const { succeeded, failed, skipped } = store;
    store.reset();
    if (succeeded > 0) toast.success(`${succeeded} mes(es) saldado(s)`);
    if (failed > 0) toast.warning(`${failed} fallaron`);
    if (skipped > 0) toast.info(`${skipped} ya estaban saldados`);
    onSuccess?.();
  }, [settlementPhase, onSuccess]);

  const openChange = (next: boolean) => {
    if (next) {
      setForm(initialForm(initialRecordType, presetHouse));
      setErrors({});
      setFormError(null);
      setSubmitting(false);
      useSettlementStore.getState().reset();
    }
    setOpen(next);
  };

  const clear = (...fields: Field[]) =>
    setErrors((e) => {
      if (!fields.some((f) => e[f])) return e;
      const next = { ...e };
      for (const f of fields) delete next[f];
      return next;
    });

  const update = (patch: Partial<RegistrationForm>, ...fields: Field[]) => {
    setForm((f) => ({ ...f, ...patch }));
    clear(...fields);
  };

  const isCharge = form.recordType === 'charge';
  const houseCount = form.houses.length;
  const feeOf = (houseId: string) => residences.find((r) => r.houseID === houseId)?.monthlyFee ?? 0;

  // A payment of one month takes the first chosen house's fee while no amount is typed.
  useEffect(() => {
    if (form.recordType !== 'payment' || form.scope !== 'single-month') return;
    if (form.houses.length === 0 || form.amount !== '') return;
    const fee = residences.find((r) => r.houseID === form.houses[0])?.monthlyFee;
    if (fee !== undefined) setForm((f) => (f.amount === '' ? { ...f, amount: String(fee) } : f));
  }, [form.recordType, form.scope, form.houses, form.amount, residences]);

  const toggleHouse = (houseId: string) => {
    if (isCharge) {
      update({ houses: [houseId] }, 'houses');
      return;
    }
    setForm((f) => ({
      ...f,
      houses: f.houses.includes(houseId) ? f.houses.filter((h) => h !== houseId) : [...f.houses, houseId],
    }));
    clear('houses');
  };

  const setRecordType = (recordType: RecordType) => {
    setForm((f) => withRecordType(f, recordType));
    setErrors({});
    setFormError(null);
  };
  const setScope = (scope: Scope) => {
    setForm((f) => withScope(f, scope));
    setErrors({});
    setFormError(null);
  };
  const setPazYSalvo = (on: boolean) => {
    setForm((f) => withPazYSalvo(f, on));
    clear('amount', 'reason');
  };

  const finish = () => {
    setOpen(false);
    onSuccess?.();
  };

  const submit = async () => {
    const found = validate(form);
    if (Object.keys(found).length > 0) {
      setErrors(found);
      return;
    }
    if (!sessionToken()) return;
    setSubmitting(true);
    setErrors({});
    setFormError(null);
    const call = registrationCall(form);
    try {
      switch (call.kind) {
        case 'charge':
          await ChargeController.RegisterCharge(call.request);
          toast.success(`Cargo registrado para ${call.request.houseId}.`);
          finish();
          break;
        case 'payment':
          await PaymentController.RegisterPayment(call.request);
          toast.success(`Pago de ${call.request.houseId} — ${call.request.monthPaid} registrado.`);
          finish();
          break;
        case 'settle':
          await PaymentController.SettleMonth(call.request);
          toast.success(`Mes ${call.request.monthPaid} de ${call.request.houseId} saldado.`);
          finish();
          break;
        case 'range':
          reportRange(
            await PaymentController.RegisterExtraordinaryPayments(call.request),
            call.request.fromMonth,
            call.request.toMonth,
          );
          finish();
          break;
        case 'bulk-payments': {
          const { batchId } = await PaymentController.BulkRegisterPayments(call.request);
          recordJob(batchId);
          setOpen(false);
          break;
        }
        case 'bulk-settle': {
          const { batchId } = await SettlementController.BulkSettle(call.request);
          recordJob(batchId);
          setOpen(false);
          break;
        }
      }
    } catch (failure) {
      const message = refusalMessage(failure, form);
      setErrors(message.fields);
      setFormError(message.form);
      if (call.kind === 'bulk-payments' || call.kind === 'bulk-settle') toast.error(refusalText(message));
    } finally {
      setSubmitting(false);
    }
  };

  const monthValue = (key: string) => parseMonthKey(key);
  const amountNumber = Number(form.amount);
  const firstHouse = form.houses[0];
  const rangeReady = form.fromMonth !== '' && form.toMonth !== '';

  return (
    <Dialog
      open={open}
      onOpenChange={openChange}
      busy={submitting}
      size="lg"
      title={isCharge ? 'Registrar Cargo o Multa' : 'Registrar Pago'}
      description={describe(form)}
      trigger={
        trigger ?? (
          <Button disabled={residences.length === 0}>
            <Plus className="size-4" aria-hidden="true" />
            Registrar
          </Button>
        )
      }
    >
      <form
        noValidate
        className="flex flex-col gap-5"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <div className="flex flex-wrap gap-6">
          <Segmented
            label="Tipo de registro"
            value={form.recordType}
            onChange={setRecordType}
            disabled={submitting}
            options={[
              { value: 'payment', label: 'Pago' },
              { value: 'charge', label: 'Cargo o Multa' },
            ]}
          />
          {!isCharge && (
            <Segmented
              label="Meses a pagar"
              value={form.scope}
              onChange={setScope}
              disabled={submitting}
              hint='Elige "Uno" para un solo mes, o "Varios" para pagar un rango consecutivo (ej. de Enero a Marzo).'
              options={[
                { value: 'single-month', label: 'Uno' },
                { value: 'month-range', label: 'Varios' },
              ]}
            />
          )}
        </div>

        <section className="flex flex-col gap-2">
          <div className="flex items-center gap-1.5">
            <h4 className="text-sm font-semibold">
              {isCharge ? '1. Selección de residencia' : '1. Selección de residencias'}
            </h4>
            <Hint
              label={
                isCharge
                  ? 'Un cargo se aplica a una sola residencia. Selecciona a quién corresponde la multa o cargo.'
                  : 'Puedes seleccionar una sola residencia para un pago individual, o marcar varias para registrarlas simultáneamente.'
              }
            />
          </div>
          <p className="text-xs text-muted-foreground">Busca y selecciona a quién se le aplica el registro.</p>
          <ResidencePicker
            mode={isCharge ? 'single' : 'multi'}
            residences={residences}
            overview={overview}
            selected={form.houses}
            onToggle={toggleHouse}
            onSelectAll={(houses) => update({ houses }, 'houses')}
            disabled={submitting}
            error={errors.houses}
          />
        </section>

        <section className="flex flex-col gap-3">
          <div className="flex items-center gap-1.5">
            <h4 className="text-sm font-semibold">{isCharge ? '2. Detalles del cargo' : '2. Detalles financieros'}</h4>
            <Hint
              label={
                isCharge
                  ? 'Indica el concepto, el monto y la fecha del cargo o multa.'
                  : 'Si seleccionas una residencia, podrás indicar la fecha exacta. Si seleccionas varias, el monto se aplicará a todas asumiendo el día de hoy.'
              }
            />
          </div>
          <p className="text-xs text-muted-foreground">
            {isCharge
              ? 'Un cargo no tiene mes asociado y no forma parte de las cuotas mensuales.'
              : 'Configura los montos, meses y revisa el desglose.'}
          </p>

          {isCharge ? (
            <>
              <FormField id="registration-concept" label="Concepto" error={errors.concept}>
                <Input
                  value={form.concept}
                  placeholder="Ej. Multa por ruido"
                  onChange={(e) => update({ concept: e.target.value }, 'concept')}
                />
              </FormField>
              <FormField id="registration-amount" label="Monto ($)" error={errors.amount}>
                <Input
                  type="number"
                  min={0}
                  step={0.01}
                  placeholder="0.00"
                  value={form.amount}
                  onChange={(e) => update({ amount: e.target.value }, 'amount')}
                />
              </FormField>
              <FormField id="registration-date" label="Fecha">
                <Input type="date" value={form.date} onChange={(e) => update({ date: e.target.value })} />
              </FormField>
            </>
          ) : (
            <>
              {houseCount === 1 && form.scope === 'single-month' && (
                <FormField
                  id="registration-date"
                  label={
                    <span className="flex items-center gap-1.5">
                      Fecha de registro
                      <Hint label="Fecha exacta en que se recibió el dinero. Si se omite, se asume el día de hoy." />
                    </span>
                  }
                >
                  <Input type="date" value={form.date} onChange={(e) => update({ date: e.target.value })} />
                </FormField>
              )}
              {form.scope === 'single-month' ? (
                <>
                  <FormField id="registration-month" label="Mes" error={errors.month}>
                    <MonthPicker
                      id="registration-month"
                      value={monthValue(form.month)}
                      disabled={submitting}
                      onChange={(v) => update({ month: monthKey(v) }, 'month')}
                    />
                  </FormField>
                  <FormField
                    id="registration-amount"
                    label={houseCount > 1 ? 'Monto por cada residencia ($)' : 'Monto ($)'}
                    error={errors.amount}
                  >
                    <Input
                      type="number"
                      min={0}
                      step={0.01}
                      placeholder="0.00"
                      value={form.amount}
                      disabled={form.pazYSalvo}
                      onChange={(e) => update({ amount: e.target.value }, 'amount')}
                    />
                  </FormField>
                  {houseCount > 1 && !form.pazYSalvo && (
                    <div className="text-xs text-muted-foreground">
                      <p>
                        Cuota de referencia: ${feeOf(firstHouse).toFixed(2)} ({firstHouse}) — las cuotas pueden variar
                        por residencia
                      </p>
                      {amountNumber > 0 && (
                        <p data-testid="bulk-product">
                          {houseCount} residencias × ${amountNumber.toFixed(2)} = $
                          {(houseCount * amountNumber).toFixed(2)}
                        </p>
                      )}
                    </div>
                  )}
                </>
              ) : (
                <>
                  <div className="grid grid-cols-2 gap-3">
                    <FormField id="registration-from" label="Desde" error={errors.fromMonth}>
                      <MonthPicker
                        id="registration-from"
                        value={monthValue(form.fromMonth)}
                        disabled={submitting}
                        onChange={(v) => update({ fromMonth: monthKey(v) }, 'fromMonth')}
                      />
                    </FormField>
                    <FormField id="registration-to" label="Hasta" error={errors.toMonth}>
                      <MonthPicker
                        id="registration-to"
                        value={monthValue(form.toMonth)}
                        disabled={submitting}
                        onChange={(v) => update({ toMonth: monthKey(v) }, 'toMonth')}
                      />
                    </FormField>
                  </div>
                  {rangeReady && !form.pazYSalvo && houseCount > 0 ? (
                    <RangeSummary
                      residences={residences}
                      houses={form.houses}
                      fromMonth={form.fromMonth}
                      toMonth={form.toMonth}
                    />
                  ) : (
                    !form.pazYSalvo && (
                      <p className="text-xs text-muted-foreground">
                        {houseCount === 0
                          ? 'Selecciona al menos una residencia y el rango de meses para ver el resumen.'
                          : 'Selecciona el rango de meses para ver el resumen.'}
                      </p>
                    )
                  )}
                </>
              )}
              <div className="flex flex-col gap-1">
                <div className="flex items-center gap-2">
                  <input
                    id="registration-paz"
                    type="checkbox"
                    checked={form.pazYSalvo}
                    disabled={submitting}
                    onChange={(e) => setPazYSalvo(e.target.checked)}
                  />
                  <Label htmlFor="registration-paz">Paz y salvo (condonar)</Label>
                  <Hint label="Marca esto para saldar la deuda en cero ($0). No sumará a los ingresos. Ideal para perdones o arreglos." />
                </div>
                {form.pazYSalvo && houseCount > 1 && (
                  <p className="text-xs text-muted-foreground">Se aplicará a todas las residencias seleccionadas</p>
                )}
                {form.pazYSalvo && form.scope === 'month-range' && (
                  <p className="text-xs text-muted-foreground">Se aplicará a todos los meses del rango</p>
                )}
              </div>
              {form.pazYSalvo && (
                <FormField id="registration-reason" label="Motivo" error={errors.reason}>
                  <textarea
                    id="registration-reason"
                    rows={3}
                    value={form.reason}
                    placeholder="Describe el motivo de la condonación..."
                    aria-invalid={errors.reason ? true : undefined}
                    onChange={(e) => update({ reason: e.target.value }, 'reason')}
                    className="w-full rounded-md border border-input bg-background px-3 py-2 text-sm shadow-xs outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
                  />
                </FormField>
              )}
            </>
          )}
        </section>

        <FormAlert message={formError} />
        <DialogActions>
          <Button type="button" variant="outline" disabled={submitting} onClick={() => setOpen(false)}>
            Cancelar
          </Button>
          <Button type="submit" disabled={submitting || houseCount === 0}>
            {submitLabel(form, submitting)}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
