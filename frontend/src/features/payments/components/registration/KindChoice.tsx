// The choice of the kind of registration: a payment or a charge, and for a payment one
// month or several.

import type { RecordType, Scope } from '../../model/registration';
import { Segmented } from './Segmented';

export interface KindChoiceProps {
  recordType: RecordType;
  scope: Scope;
  onRecordType: (recordType: RecordType) => void;
  onScope: (scope: Scope) => void;
  disabled: boolean;
}

export function KindChoice({ recordType, scope, onRecordType, onScope, disabled }: KindChoiceProps) {
  return (
    <div className="flex flex-wrap gap-6">
      <Segmented
        label="Tipo de registro"
        value={recordType}
        onChange={onRecordType}
        disabled={disabled}
        options={[
          { value: 'payment', label: 'Pago' },
          { value: 'charge', label: 'Cargo o Multa' },
        ]}
      />
      {recordType !== 'charge' && (
        <Segmented
          label="Meses a pagar"
          value={scope}
          onChange={onScope}
          disabled={disabled}
          hint='Elige "Uno" para un solo mes, o "Varios" para pagar un rango consecutivo (ej. de Enero a Marzo).'
          options={[
            { value: 'single-month', label: 'Uno' },
            { value: 'month-range', label: 'Varios' },
          ]}
        />
      )}
    </div>
  );
}
