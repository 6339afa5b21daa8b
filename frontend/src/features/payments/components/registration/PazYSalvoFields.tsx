// The condonation of a payment ("Paz y salvo"): the switch, where it applies, and its reason.

import { FormField } from '../../../../components/FormField';
import { Label } from '../../../../components/fields';
import type { RegistrationFieldsProps } from './fieldsProps';
import { Hint } from './Hint';

export interface PazYSalvoFieldsProps extends RegistrationFieldsProps {
  onPazYSalvo: (on: boolean) => void;
}

export function PazYSalvoFields({ form, errors, submitting, update, onPazYSalvo }: PazYSalvoFieldsProps) {
  return (
    <>
      <div className="flex flex-col gap-1">
        <div className="flex items-center gap-2">
          <input
            id="registration-paz"
            type="checkbox"
            checked={form.pazYSalvo}
            disabled={submitting}
            onChange={(e) => onPazYSalvo(e.target.checked)}
          />
          <Label htmlFor="registration-paz">Paz y salvo (condonar)</Label>
          <Hint label="Marca esto para saldar la deuda en cero ($0). No sumará a los ingresos. Ideal para perdones o arreglos." />
        </div>
        {form.pazYSalvo && form.houses.length > 1 && (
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
  );
}
