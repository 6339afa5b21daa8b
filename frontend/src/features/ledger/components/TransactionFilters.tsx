// The ledger list's filters: the date range and the type, with a chip for each filter set
// and the way to clear them all.

import { Input, NativeSelect } from '../../../components/fields';
import { FormField } from '../../../components/FormField';
import { anyFilter, FILTER_LABEL, NO_FILTERS, type Filters } from '../model/transactions';

function Chip({ label, onClear }: { label: string; onClear: () => void }) {
  return (
    <span className="inline-flex items-center gap-1 rounded-full bg-muted px-3 py-1 text-xs">
      {label}
      <button type="button" aria-label={`Quitar ${label}`} onClick={onClear}>
        ×
      </button>
    </span>
  );
}

export function TransactionFilters({ filters, onChange }: { filters: Filters; onChange: (filters: Filters) => void }) {
  const setFilter = (field: keyof Filters, value: string) => onChange({ ...filters, [field]: value });
  return (
    <div className="grid gap-4 rounded-xl border border-border bg-card p-4 shadow-sm sm:grid-cols-3">
      <FormField id="ledger-from" label="Desde">
        <Input type="date" value={filters.startDate} onChange={(e) => setFilter('startDate', e.target.value)} />
      </FormField>
      <FormField id="ledger-to" label="Hasta">
        <Input type="date" value={filters.endDate} onChange={(e) => setFilter('endDate', e.target.value)} />
      </FormField>
      <FormField id="ledger-type" label="Tipo">
        <NativeSelect value={filters.type} onChange={(e) => setFilter('type', e.target.value)}>
          <option value="">Todos</option>
          <option value="INCOME">Ingresos</option>
          <option value="EXPENSE">Gastos</option>
        </NativeSelect>
      </FormField>
      {anyFilter(filters) && (
        <div className="flex flex-wrap items-center gap-2 sm:col-span-3" data-testid="ledger-chips">
          {filters.startDate && <Chip label={`Desde: ${filters.startDate}`} onClear={() => setFilter('startDate', '')} />}
          {filters.endDate && <Chip label={`Hasta: ${filters.endDate}`} onClear={() => setFilter('endDate', '')} />}
          {filters.type && <Chip label={`Tipo: ${FILTER_LABEL[filters.type]}`} onClear={() => setFilter('type', '')} />}
          <button
            type="button"
            className="text-sm text-primary underline-offset-4 hover:underline"
            onClick={() => onChange(NO_FILTERS)}
          >
            Limpiar filtros
          </button>
        </div>
      )}
    </div>
  );
}
