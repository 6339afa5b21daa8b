// The form of a payment of one month: the date it was received (for one house), the month
// and the amount (the same for every house chosen, with the reference fee and the product).

import { FormField } from '../../../../components/FormField';
import { Input } from '../../../../components/fields';
import { typedCents } from '../../model/registration';
import { AmountField, MonthField } from './fields';
import type { RegistrationFieldsProps } from './fieldsProps';
import { Hint } from './Hint';

const dollars = (cents: number) => (cents / 100).toFixed(2);

function BulkAmountNote({ form, residences }: Pick<RegistrationFieldsProps, 'form' | 'residences'>) {
  const houseCount = form.houses.length;
  const firstHouse = form.houses[0];
  const feeCents = residences.find((r) => r.houseId === firstHouse)?.monthlyFee ?? 0;
  const amountCents = typedCents(form.amount) ?? 0;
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
      <MonthField
        id="registration-month"
        label="Mes"
        value={form.month}
        error={errors.month}
        disabled={submitting}
        onChange={(month) => update({ month }, 'month')}
      />
      <AmountField
        label={houseCount > 1 ? 'Monto por cada residencia ($)' : 'Monto ($)'}
        value={form.amount}
        error={errors.amount}
        disabled={form.pazYSalvo}
        onChange={(amount) => update({ amount }, 'amount')}
      />
      {houseCount > 1 && !form.pazYSalvo && <BulkAmountNote form={form} residences={props.residences} />}
    </>
  );
}
