// The compose wizard's first step: the houses with an e-mail address, narrowed by the
// residence filter, to choose the recipients from.

import { ResidenceFilterBar, filterBarBinding } from '../../../components/residence-filter-bar';
import type { AnnualOverview, Residence, useResidenceFilter } from '../../../components/residence-filter';
import { Badge } from '../../../components/ui/badge';
import { selectionOf, toggleHouse, toggleShown } from '../model/compose';
import { noEmailWarning } from '../model/content';

export interface RecipientsStepProps {
  withEmail: Residence[];
  withoutEmail: number;
  annualData: AnnualOverview | null;
  selected: Set<string>;
  selectedCount: number;
  /** The wizard's filter, which keeps its choices while the wizard moves between steps. */
  filter: ReturnType<typeof useResidenceFilter>;
  onSelect: (next: (selected: Set<string>) => Set<string>) => void;
}

export function RecipientsStep({ withEmail, withoutEmail, annualData, selected, selectedCount, filter, onSelect }: RecipientsStepProps) {
  const shown = filter.filteredResidences;
  const { allShown, someShown } = selectionOf(shown, selected);

  if (withEmail.length === 0) {
    return <p className="text-sm text-muted-foreground">No hay residencias con correo electrónico registrado.</p>;
  }
  return (
    <div className="flex flex-col gap-3">
      <ResidenceFilterBar compact {...filterBarBinding(filter)} disabledDelinquent={!annualData} />
      <div className="flex flex-wrap items-center gap-3">
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            aria-label="Seleccionar todos los destinatarios visibles"
            checked={allShown}
            ref={(el) => {
              if (el) el.indeterminate = someShown;
            }}
            disabled={shown.length === 0}
            onChange={() => onSelect((s) => toggleShown(s, shown))}
          />
          Seleccionar todos
        </label>
        <Badge variant="secondary" data-testid="selected-count">
          {selectedCount} de {withEmail.length} seleccionados
        </Badge>
      </div>
      {withoutEmail > 0 && (
        <p role="note" className="text-sm text-amber-700">
          {noEmailWarning(withoutEmail)}
        </p>
      )}
      {shown.length === 0 ? (
        <p className="text-sm text-muted-foreground">No se encontraron residencias que coincidan con la búsqueda.</p>
      ) : (
        <ul className="max-h-80 divide-y overflow-auto rounded-md border" aria-label="Destinatarios">
          {shown.map((r) => (
            <li key={r.houseId}>
              <label className="flex items-center gap-3 px-3 py-2 text-sm">
                <input
                  type="checkbox"
                  checked={selected.has(r.houseId)}
                  onChange={() => onSelect((s) => toggleHouse(s, r.houseId))}
                />
                <span className="w-20 shrink-0 font-medium">{r.houseId}</span>
                <span className="min-w-0 flex-1 truncate" title={r.ownerName}>
                  {r.ownerName}
                </span>
                <span className="min-w-0 max-w-[45%] truncate text-muted-foreground" title={r.contactEmail}>
                  {r.contactEmail}
                </span>
              </label>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
