// The "Detallado" view's list of houses (the shown one first), each choosing its history.

import type { Residence } from '../../../components/residence-filter';
import { Card, CardContent, CardHeader } from '../../../components/surfaces';
import { cn } from '../../../lib/cn';

export interface ResidenceListProps {
  residences: Residence[];
  shownHouse: string;
  searching: boolean;
  /** The residences could not be read: no count and no "none found" (the error says why). */
  failed?: boolean;
  onChoose: (houseId: string) => void;
}

export function ResidenceList({ residences, shownHouse, searching, failed = false, onChoose }: ResidenceListProps) {
  let description: string | undefined = searching ? `Filtradas: ${residences.length}` : `Total: ${residences.length}`;
  if (failed) description = undefined;
  return (
    <Card>
      <CardHeader title="Residencias" description={description} />
      <CardContent>
        {failed ? null : residences.length === 0 ? (
          <p className="text-sm text-muted-foreground">No se encontraron casas.</p>
        ) : (
          <ul className="grid max-h-60 gap-1 overflow-y-auto sm:grid-cols-2 xl:grid-cols-3 2xl:max-h-[32rem] 2xl:grid-cols-1" aria-label="Residencias">
            {residences.map((r) => (
              <li key={r.houseId}>
                <button
                  type="button"
                  aria-current={r.houseId === shownHouse ? 'true' : undefined}
                  onClick={() => onChoose(r.houseId)}
                  className={cn(
                    'flex w-full flex-col rounded-md px-3 py-2 text-left text-sm hover:bg-muted',
                    r.houseId === shownHouse && 'bg-primary/10',
                  )}
                >
                  <span className="font-medium">{r.houseId}</span>
                  <span className="text-xs text-muted-foreground">{r.ownerName}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </CardContent>
    </Card>
  );
}
