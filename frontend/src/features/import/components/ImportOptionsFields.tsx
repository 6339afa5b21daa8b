// The import's options: the monthly fee, the year of the data, the month the split starts
// from and the overwrite option.

import { FormField } from '../../../components/FormField';
import { MoneyField } from '../../../components/MoneyField';
import { Button } from '../../../components/ui/button';
import { SHORT_MONTHS } from '../../../lib/months';
import type { ImportOptions } from '../model/importForm';

export interface ImportOptionsFieldsProps {
  options: ImportOptions;
  years: number[];
  onChange: (options: Partial<ImportOptions>) => void;
}

function Choice<T>({ label, values, chosen, name, onChoose }: {
  label: string;
  values: T[];
  chosen: T;
  name: (value: T) => string;
  onChoose: (value: T) => void;
}) {
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label={label}>
      {values.map((value) => (
        <Button
          key={name(value)}
          type="button"
          size="sm"
          variant={value === chosen ? 'default' : 'outline'}
          aria-pressed={value === chosen}
          onClick={() => onChoose(value)}
        >
          {name(value)}
        </Button>
      ))}
    </div>
  );
}

const MONTH_VALUES = SHORT_MONTHS.map((_, i) => String(i + 1));

export function ImportOptionsFields({ options, years, onChange }: ImportOptionsFieldsProps) {
  return (
    <>
      <MoneyField
        id="import-fee"
        label={
          <>
            Cuota mensual ($) <span className="text-destructive">*</span>
          </>
        }
        description="Esta cuota se aplicará a todos los residentes importados. Es obligatoria."
        placeholder="Ej: 120"
        value={options.fee}
        onChange={(fee) => onChange({ fee })}
      />

      <FormField
        id="import-year"
        label="Año de los datos"
        description="Seleccione el año al que corresponden los pagos del archivo. Solo se permite importar hasta 2 años hacia atrás o 1 año hacia adelante."
      >
        <Choice
          label="Año de los datos"
          values={years}
          chosen={options.targetYear}
          name={String}
          onChoose={(targetYear) => onChange({ targetYear })}
        />
      </FormField>

      <div className="flex flex-col gap-2">
        <span className="text-sm font-medium">Distribuir pagos desde</span>
        <Choice
          label="Distribuir pagos desde"
          values={MONTH_VALUES}
          chosen={options.splitMonth}
          name={(value) => SHORT_MONTHS[Number(value) - 1]}
          onChoose={(splitMonth) => onChange({ splitMonth })}
        />
        <div className="rounded-md border border-border bg-muted/40 p-3 text-sm">
          <p className="font-medium">¿Cómo funciona la distribución automática?</p>
          <p className="text-muted-foreground">
            Si un pago registrado en una celda supera la cuota mensual, el sistema lo{' '}
            <strong>divide automáticamente</strong> en cuotas mensuales desde el mes seleccionado hacia adelante,
            saltando meses ya cubiertos.
          </p>
        </div>
      </div>

      <label className="flex items-start gap-2 text-sm">
        <input
          type="checkbox"
          className="mt-1"
          checked={options.overwrite}
          onChange={(e) => onChange({ overwrite: e.target.checked })}
        />
        <span>
          <span className="font-medium">Sobrescribir pagos existentes</span>
          <span className="block text-muted-foreground">
            Si un pago ya está registrado para la misma casa y mes, se reemplazará con los datos del archivo. Los pagos
            ya <strong>confirmados</strong> o <strong>saldados</strong> nunca se sobrescriben, sin importar esta opción.
          </span>
        </span>
      </label>
    </>
  );
}
