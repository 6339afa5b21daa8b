// The form of a range of months: the first and last month, then the range's summary (or
// what is still missing for it).

import { rangeErrors } from '../../model/registration';
import { RangeSummary } from '../RangeSummary';
import { MonthField } from './fields';
import type { RegistrationFieldsProps } from './fieldsProps';

const ENDS = [
  { id: 'registration-from', label: 'Desde', key: 'fromMonth' },
  { id: 'registration-to', label: 'Hasta', key: 'toMonth' },
] as const;

export function MonthRangeFields({ form, errors, submitting, residences, update }: RegistrationFieldsProps) {
  const houseCount = form.houses.length;
  // A backwards or too long range is refused on its months as soon as both are chosen.
  const live = rangeErrors(form);
  const rangeReady = form.fromMonth !== '' && form.toMonth !== '' && Object.keys(live).length === 0;
  return (
    <>
      <div className="grid grid-cols-2 gap-3">
        {ENDS.map(({ id, label, key }) => (
          <MonthField
            key={key}
            id={id}
            label={label}
            value={form[key]}
            error={errors[key] ?? live[key]}
            disabled={submitting}
            // Either end changes the range: the messages of both ends go.
            onChange={(month) => update({ [key]: month }, 'fromMonth', 'toMonth')}
          />
        ))}
      </div>
      {rangeReady && !form.pazYSalvo && houseCount > 0 ? (
        <RangeSummary residences={residences} houses={form.houses} fromMonth={form.fromMonth} toMonth={form.toMonth} />
      ) : (
        !form.pazYSalvo &&
        Object.keys(live).length === 0 && (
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
