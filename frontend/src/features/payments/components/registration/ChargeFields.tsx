// The form of a charge or fine: its concept, amount and date (a charge has no month).

import { FormField } from '../../../../components/FormField';
import { Input } from '../../../../components/fields';
import { AmountField } from './fields';
import type { RegistrationFieldsProps } from './fieldsProps';

export function ChargeFields({ form, errors, update }: RegistrationFieldsProps) {
  return (
    <>
      <FormField id="registration-concept" label="Concepto" error={errors.concept}>
        <Input value={form.concept} placeholder="Ej. Multa por ruido" onChange={(e) => update({ concept: e.target.value }, 'concept')} />
      </FormField>
      <AmountField label="Monto ($)" value={form.amount} error={errors.amount} onChange={(amount) => update({ amount }, 'amount')} />
      <FormField id="registration-date" label="Fecha">
        <Input type="date" value={form.date} onChange={(e) => update({ date: e.target.value })} />
      </FormField>
    </>
  );
}
