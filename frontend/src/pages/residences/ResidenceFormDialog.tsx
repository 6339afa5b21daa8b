// The residence form in a dialog: creating a new house or editing one.

import { useEffect, useState, type FormEvent } from 'react';
import { Dialog } from 'radix-ui';
import { X } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Input, Label } from '../../components/fields';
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

  const reset = () => {
    setValues(formValuesOf(residence));
    setErrors({});
    setGeneralError('');
  };

  // A dialog opened anew (or for another residence) starts from that residence's values.
  useEffect(() => {
    if (open) reset();
  }, [open, residence]);

  const change = (field: ResidenceField, value: string | number) => {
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

  const fieldError = (field: ResidenceField) =>
    errors[field] ? (
      <p id={`residence-${field}-error`} className="text-sm text-destructive">
        {errors[field]}
      </p>
    ) : null;

  return (
    <Dialog.Root open={open} onOpenChange={close}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 grid max-h-[90vh] w-full max-w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 overflow-y-auto rounded-lg border border-border bg-background p-6 shadow-lg sm:max-w-lg">
          <div className="flex flex-col gap-1.5">
            <Dialog.Title className="text-lg font-semibold">{creating ? 'Nueva Residencia' : 'Editar Residencia'}</Dialog.Title>
            <Dialog.Description className="text-sm text-muted-foreground">
              {creating ? 'Completa los datos de la nueva casa.' : `Modifica los datos de ${residence?.houseID ?? ''}.`}
            </Dialog.Description>
          </div>
          <form className="grid gap-4" onSubmit={(e) => void submit(e)} noValidate>
            <div className="grid gap-2">
              <Label htmlFor="residence-houseID">Casa (ID)</Label>
              <Input
                id="residence-houseID"
                placeholder="Ej: A-101"
                value={values.houseID}
                required={creating}
                disabled={!creating}
                aria-invalid={errors.houseID ? true : undefined}
                aria-describedby={errors.houseID ? 'residence-houseID-error' : undefined}
                onChange={(e) => change('houseID', e.target.value)}
              />
              {fieldError('houseID')}
            </div>
            <div className="grid gap-2">
              <Label htmlFor="residence-ownerName">Propietario</Label>
              <Input
                id="residence-ownerName"
                placeholder="Nombre completo"
                value={values.ownerName}
                required
                aria-invalid={errors.ownerName ? true : undefined}
                aria-describedby={errors.ownerName ? 'residence-ownerName-error' : undefined}
                onChange={(e) => change('ownerName', e.target.value)}
              />
              {fieldError('ownerName')}
            </div>
            <div className="grid gap-2">
              <Label htmlFor="residence-contactEmail">Email</Label>
              <Input
                id="residence-contactEmail"
                type="email"
                placeholder="propietario@ejemplo.com"
                value={values.contactEmail}
                required
                aria-invalid={errors.contactEmail ? true : undefined}
                aria-describedby={errors.contactEmail ? 'residence-contactEmail-error' : undefined}
                onChange={(e) => change('contactEmail', e.target.value)}
              />
              {fieldError('contactEmail')}
            </div>
            <div className="grid gap-2">
              <Label htmlFor="residence-phone">Celular</Label>
              <Input
                id="residence-phone"
                type="tel"
                placeholder="6123-4567"
                value={values.phone}
                aria-invalid={errors.phone ? true : undefined}
                aria-describedby={errors.phone ? 'residence-phone-error' : undefined}
                onChange={(e) => change('phone', e.target.value)}
              />
              {fieldError('phone')}
            </div>
            <div className="grid gap-2">
              <Label htmlFor="residence-monthlyFee">Cuota Mensual ($)</Label>
              <Input
                id="residence-monthlyFee"
                type="number"
                min={0}
                step={0.01}
                required
                value={String(values.monthlyFee)}
                aria-invalid={errors.monthlyFee ? true : undefined}
                aria-describedby={errors.monthlyFee ? 'residence-monthlyFee-error' : undefined}
                onChange={(e) => change('monthlyFee', e.target.value === '' ? 0 : Number(e.target.value))}
              />
              {fieldError('monthlyFee')}
            </div>
            {generalError && (
              <p role="alert" className="text-sm text-destructive">
                {generalError}
              </p>
            )}
            <div className="flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">
              <Button variant="outline" disabled={saving} onClick={() => close(false)}>
                Cancelar
              </Button>
              <Button type="submit" disabled={saving}>
                {saving ? 'Guardando…' : 'Guardar'}
              </Button>
            </div>
          </form>
          <Dialog.Close
            aria-label="Cerrar"
            disabled={saving}
            className="absolute right-4 top-4 rounded-sm opacity-70 hover:opacity-100"
          >
            <X className="size-4" />
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
