// The create and edit dialogs of a ledger transaction.

import { useEffect, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog';
import { DialogFooter } from '../../../components/DialogFooter';
import { Input, NativeSelect } from '../../../components/fields';
import { FormField } from '../../../components/FormField';
import { MoneyField } from '../../../components/MoneyField';
import type { TransactionType } from '../../../lib/calls/finance';
import { ValidatedForm } from '../../../components/ValidatedForm';
import { isOutcomeUnknown, outcomeUnknownText, userTextOr } from '../../../lib/errorText';
import { useSubmissionKey } from '../../../lib/submission';
import { AMOUNT_RULES, emptyForm, type TransactionFormValues } from '../model/transactions';

export interface TransactionDialogProps {
  open: boolean;
  /** The form to start from when editing; none when creating. */
  editing: TransactionFormValues | null;
  onOpenChange: (open: boolean) => void;
  /**
   * Sends the form with the opening's submission key (the same for every press while the
   * dialog stays open); a rejection shows the dialog's own failure text.
   */
  onSave: (values: TransactionFormValues, submissionKey: string) => Promise<void>;
  /** A save whose outcome could not be told: the list is read again (it may hold it). */
  onUnconfirmed?: () => void;
}

const UNCONFIRMED =
  'No se pudo confirmar si se guardó la transacción. Revise la lista de transacciones antes de intentarlo de nuevo.';

export function TransactionDialog({ open, editing, onOpenChange, onSave, onUnconfirmed }: TransactionDialogProps) {
  const creating = editing === null;
  const submissionKey = useSubmissionKey(open);
  const [values, setValues] = useState<TransactionFormValues>(() => editing ?? emptyForm());
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);

  // Each opening starts anew: the row's values, or an empty form of today's date.
  useEffect(() => {
    if (open) {
      setValues(editing ?? emptyForm());
      setError('');
    }
  }, [open, editing]);

  const change = <K extends keyof TransactionFormValues>(field: K, value: TransactionFormValues[K]) =>
    setValues((v) => ({ ...v, [field]: value }));

  const close = (next: boolean) => {
    if (saving) return;
    onOpenChange(next);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    setError('');
    try {
      await onSave(values, submissionKey);
      setSaving(false);
      onOpenChange(false);
    } catch (failure) {
      setSaving(false);
      if (isOutcomeUnknown(failure)) {
        setError(outcomeUnknownText(failure, UNCONFIRMED));
        onUnconfirmed?.();
        return;
      }
      // A refusal the back end words in Spanish (this form sent before with other data) says so.
      setError(userTextOr(failure, creating ? 'No se pudo registrar la transacción.' : 'No se pudo actualizar la transacción.'));
    }
  };

  const prefix = creating ? 'tx-new' : 'tx-edit';
  return (
    <Dialog
      open={open}
      onOpenChange={close}
      busy={saving}
      title={creating ? 'Nueva Transacción' : 'Editar Transacción'}
      description={creating ? 'Registra un ingreso o gasto en el libro contable.' : 'Modifica los datos de la transacción.'}
    >
      <ValidatedForm className="grid gap-4" onSubmit={(e) => void submit(e)}>
        <FormField id={`${prefix}-type`} label="Tipo">
          <NativeSelect
            value={values.type}
            disabled={saving}
            onChange={(e) => change('type', e.target.value as TransactionType)}
          >
            <option value="INCOME">Ingreso</option>
            <option value="EXPENSE">Gasto</option>
          </NativeSelect>
        </FormField>
        <MoneyField
          id={`${prefix}-amount`}
          label="Monto"
          rules={AMOUNT_RULES}
          disabled={saving}
          placeholder={creating ? '0.00' : undefined}
          value={values.amount}
          onChange={(amount) => change('amount', amount)}
        />
        <FormField id={`${prefix}-description`} label="Descripción">
          <Input
            required
            disabled={saving}
            placeholder={creating ? 'Motivo de la transacción' : undefined}
            value={values.description}
            onChange={(e) => change('description', e.target.value)}
          />
        </FormField>
        <FormField id={`${prefix}-category`} label="Categoría (opcional)">
          <Input
            disabled={saving}
            placeholder={creating ? 'Ej: Mantenimiento, Servicios' : undefined}
            value={values.category}
            onChange={(e) => change('category', e.target.value)}
          />
        </FormField>
        <FormField id={`${prefix}-date`} label="Fecha">
          <Input
            type="date"
            disabled={saving}
            value={values.dateLogged}
            onChange={(e) => change('dateLogged', e.target.value)}
          />
        </FormField>
        <DialogFooter error={error} busy={saving} onCancel={() => close(false)} />
      </ValidatedForm>
    </Dialog>
  );
}
