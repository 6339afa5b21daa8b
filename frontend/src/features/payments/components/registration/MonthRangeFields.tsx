// The form of a range of months: the first and last month, then the range's summary (or
// what is still missing for it).

import { FormField } from '../../../../components/FormField';
import { MonthPicker } from '../../../../components/MonthPicker';
import { monthKey, parseMonthKey } from '../../../../lib/months';
import { RangeSummary } from '../RangeSummary';
import type { RegistrationFieldsProps } from './fieldsProps';

export function MonthRangeFields({ form, errors, submitting, residences, update }: RegistrationFieldsProps) {
  const houseCount = form.houses.length;
  const rangeReady = form.fromMonth !== '' && form.toMonth !== '';
  return (
    <>
      <div className="grid grid-cols-2 gap-3">
        <FormField id="registration-from" label="Desde" error={errors.fromMonth}>
          <MonthPicker
            id="registration-from"
            value={parseMonthKey(form.fromMonth)}
            disabled={submitting}
            onChange={(v) => update({ fromMonth: monthKey(v) }, 'fromMonth')}
          />
        </FormField>
        <FormField id="registration-to" label="Hasta" error={errors.toMonth}>
          <MonthPicker
            id="registration-to"
            value={parseMonthKey(form.toMonth)}
            disabled={submitting}
            onChange={(v) => update({ toMonth: monthKey(v) }, 'toMonth')}
          />
        </FormField>
      </div>
      {rangeReady && !form.pazYSalvo && houseCount > 0 ? (
        <RangeSummary residences={residences} houses={form.houses} fromMonth={form.fromMonth} toMonth={form.toMonth} />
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
  );
}
