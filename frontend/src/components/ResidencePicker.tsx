// The residence picker of the registration dialog: the compact residence filter over a
// list of houses with their owner and fee; one house (single mode) or several (multi mode,
// with "Seleccionar todas").

import { Check } from 'lucide-react';
import type { AnnualOverview } from '../lib/calls/payment';
import { cn } from '../lib/cn';
import { formatCents } from '../lib/format';
import { currentYear } from '../lib/today';
import { ResidenceFilterBar, filterBarBinding } from './residence-filter-bar';
import { useResidenceFilter, type Residence } from './residence-filter';

export interface ResidencePickerProps {
  mode: 'single' | 'multi';
  residences: Residence[];
  overview?: AnnualOverview | null;
  selected: string[];
  onToggle: (houseId: string) => void;
  /** Multi mode: every residence, or none. */
  onSelectAll?: (houseIds: string[]) => void;
  disabled?: boolean;
  error?: string | null;
  id?: string;
}

export function ResidencePicker({
  mode,
  residences,
  overview,
  selected,
  onToggle,
  onSelectAll,
  disabled = false,
  error,
  id = 'residence-picker',
}: ResidencePickerProps) {
  const filter = useResidenceFilter(residences, overview, overview?.year ?? currentYear());
  const chosen = new Set(selected);
  const allSelected = residences.length > 0 && selected.length >= residences.length;
  const errorId = `${id}-error`;

  return (
    <div className="flex flex-col gap-2">
      <div
        id={id}
        role="group"
        aria-label="Residencias"
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? errorId : undefined}
        className={cn('flex flex-col gap-2 rounded-md border p-2', error ? 'border-destructive' : 'border-border')}
      >
        <ResidenceFilterBar compact {...filterBarBinding(filter)} disabledDelinquent={!overview} />
        {mode === 'multi' && (
          <label className="flex items-center gap-2 px-1 text-sm">
            <input
              type="checkbox"
              checked={allSelected}
              disabled={disabled}
              onChange={() => {
                if (disabled) return;
                // The houses already chosen stay first, in the order chosen: the first
                // of them stays the reference house.
                onSelectAll?.(
                  allSelected ? [] : [...selected, ...residences.map((r) => r.houseId).filter((h) => !chosen.has(h))],
                );
              }}
            />
            <span>{allSelected ? 'Deseleccionar todas' : 'Seleccionar todas'}</span>
            <span className="ml-auto text-xs text-muted-foreground">{selected.length} seleccionadas</span>
          </label>
        )}
        {/* One height whatever the search leaves in it: what follows the list never moves. */}
        <ul className="h-48 overflow-y-auto" aria-label="Lista de residencias">
          {filter.filteredResidences.length === 0 && (
            <li className="px-2 py-3 text-center text-sm text-muted-foreground">No se encontraron residencias.</li>
          )}
          {filter.filteredResidences.map((r) => {
            const on = chosen.has(r.houseId);
            // The spaces keep the words apart in the name read from the content.
            const content = (
              <>
                <span className="shrink-0 font-medium">{r.houseId}</span>{' '}
                <span className="min-w-0 flex-1 truncate text-muted-foreground" title={r.ownerName}>
                  {r.ownerName}
                </span>{' '}
                <span className="shrink-0 tabular-nums">{formatCents(r.monthlyFee)}</span>
              </>
            );
            return (
              <li key={r.houseId}>
                {mode === 'multi' ? (
                  <label className="flex cursor-pointer items-center gap-2 rounded px-2 py-1.5 text-sm hover:bg-muted">
                    <input
                      type="checkbox"
                      aria-label={`${r.houseId} ${r.ownerName}`}
                      checked={on}
                      disabled={disabled}
                      onChange={() => !disabled && onToggle(r.houseId)}
                    />
                    {content}
                  </label>
                ) : (
                  <button
                    type="button"
                    aria-pressed={on}
                    disabled={disabled}
                    onClick={() => !disabled && onToggle(r.houseId)}
                    className={cn(
                      'flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-sm hover:bg-muted',
                      on && 'bg-primary/10',
                    )}
                  >
                    <Check className={cn('size-4 shrink-0', on ? 'opacity-100' : 'opacity-0')} aria-hidden="true" />
                    {content}
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      </div>
      {error && (
        <p id={errorId} className="text-sm text-destructive">
          {error}
        </p>
      )}
    </div>
  );
}
