// The form of a charge or fine: its concept, amount and date (a charge has no month).

import { FormField } from '../../../../components/FormField';
import { Input } from '../../../../components/fields';
import type { RegistrationFieldsProps } from './fieldsProps';

export function ChargeFields({ form, errors, update }: RegistrationFieldsProps) {
  return (
    <>
      <FormField id="registration-concept" label="Concepto" error={errors.concept}>
        <Input value={form.concept} placeholder="Ej. Multa por ruido" onChange={(e) => update({ concept: e.target.value }, 'concept')} />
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
  );
}
