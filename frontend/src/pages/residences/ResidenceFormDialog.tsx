// The residence form in a dialog: creating a new house or editing one.

import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { Dialog } from '../../components/Dialog';
import { DialogFooter } from '../../components/DialogFooter';
import { Input } from '../../components/fields';
import { FormField } from '../../components/FormField';
import { MoneyField } from '../../components/MoneyField';
import type { Residence } from '../../components/residence-filter';
import {
  formValuesOf,
  saveFailure,
  validateResidenceForm,
  type FieldErrors,
  type ResidenceField,
  type ResidenceFormValues,
} from './residenceForm';

export interface ResidenceFormDialogProps {
  open: boolean;
  /** The residence being edited; none when creating. */
  residence: Residence | null;
  onOpenChange: (open: boolean) => void;
  /** Sends the form; a rejection is turned into a field or general message. */
  onSave: (values: ResidenceFormValues, creating: boolean) => Promise<void>;
}

export function ResidenceFormDialog({ open, residence, onOpenChange, onSave }: ResidenceFormDialogProps) {
  const creating = residence === null;
  const [values, setValues] = useState<ResidenceFormValues>(() => formValuesOf(residence));
  const [errors, setErrors] = useState<FieldErrors>({});
  const [generalError, setGeneralError] = useState('');
  const [saving, setSaving] = useState(false);

  const reset = useCallback(() => {
    setValues(formValuesOf(residence));
    setErrors({});
    setGeneralError('');
  }, [residence]);

  // A dialog opened anew (or for another residence) starts from that residence's values.
  useEffect(() => {
    if (open) reset();
  }, [open, reset]);

  const change = (field: ResidenceField, value: string) => {
    setValues((v) => ({ ...v, [field]: value }));
    setErrors((e) => {
      if (!e[field]) return e;
      const next = { ...e };
      delete next[field];
      return next;
    });
  };

  const close = (next: boolean) => {
    if (saving) return;
    if (!next) reset();
    onOpenChange(next);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const found = validateResidenceForm(values, creating);
    setErrors(found);
    setGeneralError('');
    if (Object.keys(found).length > 0) return;
    setSaving(true);
    try {
      await onSave(values, creating);
      setSaving(false);
      reset();
      onOpenChange(false);
    } catch (reason) {
      setSaving(false);
      const failure = saveFailure(reason, creating);
      if ('field' in failure) setErrors({ [failure.field]: failure.message });
      else setGeneralError(failure.general);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={close}
      busy={saving}
      size="lg"
      title={creating ? 'Nueva Residencia' : 'Editar Residencia'}
      description={creating ? 'Completa los datos de la nueva casa.' : `Modifica los datos de ${residence?.houseId ?? ''}.`}
    >
      <form className="grid gap-4" onSubmit={(e) => void submit(e)} noValidate>
        <FormField id="residence-houseID" label="Casa (ID)" error={errors.houseId}>
          <Input
            placeholder="Ej: A-101"
            value={values.houseId}
            required={creating}
            disabled={!creating}
            onChange={(e) => change('houseId', e.target.value)}
          />
        </FormField>
        <FormField id="residence-ownerName" label="Propietario" error={errors.ownerName}>
          <Input
            placeholder="Nombre completo"
            value={values.ownerName}
            required
            onChange={(e) => change('ownerName', e.target.value)}
          />
        </FormField>
        <FormField id="residence-contactEmail" label="Email" error={errors.contactEmail}>
          <Input
            type="email"
            placeholder="propietario@ejemplo.com"
            value={values.contactEmail}
            required
            onChange={(e) => change('contactEmail', e.target.value)}
          />
        </FormField>
        <FormField id="residence-phone" label="Celular" error={errors.phone}>
          <Input
            type="tel"
            placeholder="6123-4567"
            value={values.phone}
            onChange={(e) => change('phone', e.target.value)}
          />
        </FormField>
        <MoneyField
          id="residence-monthlyFee"
          label="Cuota Mensual ($)"
          error={errors.monthlyFee}
          value={values.monthlyFee}
          onChange={(fee) => change('monthlyFee', fee)}
        />
        <DialogFooter error={generalError} busy={saving} onCancel={() => close(false)} />
      </form>
    </Dialog>
  );
}
