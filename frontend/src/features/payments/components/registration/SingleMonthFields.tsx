// The form of a payment of one month: the date it was received (for one house), the month
// and the amount (the same for every house chosen, with the reference fee and the product).

import { FormField } from '../../../../components/FormField';
import { Input } from '../../../../components/fields';
import { MonthPicker } from '../../../../components/MonthPicker';
import { monthKey, parseMonthKey } from '../../../../lib/months';
import { toCents } from '../../model/registration';
import type { RegistrationFieldsProps } from './fieldsProps';
import { Hint } from './Hint';

const dollars = (cents: number) => (cents / 100).toFixed(2);

function BulkAmountNote({ form, residences }: Pick<RegistrationFieldsProps, 'form' | 'residences'>) {
  const houseCount = form.houses.length;
  const firstHouse = form.houses[0];
  const feeCents = residences.find((r) => r.houseID === firstHouse)?.monthlyFee ?? 0;
  const amountCents = toCents(form.amount);
  return (
    <div className="text-xs text-muted-foreground">
      <p>
        Cuota de referencia: ${dollars(feeCents)} ({firstHouse}) — las cuotas pueden variar por residencia
      </p>
      {amountCents > 0 && (
        <p data-testid="bulk-product">
          {houseCount} residencias × ${dollars(amountCents)} = ${dollars(houseCount * amountCents)}
        </p>
      )}
    </div>
  );
}

export function SingleMonthFields(props: RegistrationFieldsProps) {
  const { form, errors, submitting, update } = props;
  const houseCount = form.houses.length;
  return (
    <>
      {houseCount === 1 && (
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
      <FormField id="registration-month" label="Mes" error={errors.month}>
        <MonthPicker
          id="registration-month"
          value={parseMonthKey(form.month)}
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
      {houseCount > 1 && !form.pazYSalvo && <BulkAmountNote form={form} residences={props.residences} />}
    </>
  );
}
