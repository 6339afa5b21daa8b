// The two numbered sections of the registration dialog: whom the registration is for, and
// its details (the form of the chosen kind).

import type { ReactNode } from 'react';
import { ResidencePicker } from '../../../../components/ResidencePicker';
import type { AnnualOverview, Residence } from '../../../../components/residence-filter';
import { Hint } from './Hint';

/** A section's numbered title with its hint. */
function SectionTitle({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="flex items-center gap-1.5">
      <h3 className="text-sm font-semibold">{title}</h3>
      <Hint label={hint} />
    </div>
  );
}

export interface ResidenceSectionProps {
  isCharge: boolean;
  residences: Residence[];
  overview?: AnnualOverview | null;
  selected: string[];
  onToggle: (houseId: string) => void;
  onSelectAll: (houses: string[]) => void;
  disabled: boolean;
  error?: string;
}

export function ResidenceSection({ isCharge, residences, overview, selected, onToggle, onSelectAll, disabled, error }: ResidenceSectionProps) {
  return (
    <section className="flex flex-col gap-2">
      <SectionTitle
        title={isCharge ? '1. Selección de residencia' : '1. Selección de residencias'}
        hint={
          isCharge
            ? 'Un cargo se aplica a una sola residencia. Selecciona a quién corresponde la multa o cargo.'
            : 'Puedes seleccionar una sola residencia para un pago individual, o marcar varias para registrarlas simultáneamente.'
        }
      />
      <p className="text-xs text-muted-foreground">Busca y selecciona a quién se le aplica el registro.</p>
      <ResidencePicker
        mode={isCharge ? 'single' : 'multi'}
        residences={residences}
        overview={overview}
        selected={selected}
        onToggle={onToggle}
        onSelectAll={onSelectAll}
        disabled={disabled}
        error={error}
      />
    </section>
  );
}

export function DetailsSection({ isCharge, children }: { isCharge: boolean; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <SectionTitle
        title={isCharge ? '2. Detalles del cargo' : '2. Detalles financieros'}
        hint={
          isCharge
            ? 'Indica el concepto, el monto y la fecha del cargo o multa.'
            : 'Si seleccionas una residencia, podrás indicar la fecha exacta. Si seleccionas varias, el monto se aplicará a todas asumiendo el día de hoy.'
        }
      />
      <p className="text-xs text-muted-foreground">
        {isCharge
          ? 'Un cargo no tiene mes asociado y no forma parte de las cuotas mensuales.'
          : 'Configura los montos, meses y revisa el desglose.'}
      </p>
      {children}
    </section>
  );
}
