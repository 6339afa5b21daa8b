// The "General" view: the year's figures and the grid of houses by month.

import type { AnnualOverview, ResidenceAnnualStatus } from '../../../components/residence-filter';
import { Card, CardContent, CardHeader, LoadError } from '../../../components/surfaces';
import { OverviewFigures } from './OverviewFigures';
import { PaymentsGrid, type PaymentsGridProps } from './PaymentsGrid';
import { Placeholders } from './Placeholders';

export interface OverviewSectionProps extends Omit<PaymentsGridProps, 'rows'> {
  overview: AnnualOverview | null;
  rows: ResidenceAnnualStatus[];
  /** The overview is being read (the description says so). */
  overviewLoading: boolean;
  /** The overview or the residences are being read (the grid waits). */
  loading: boolean;
  error: string | null;
  /** Reads again what failed to load. */
  onRetry: () => void;
  searching: boolean;
}

/** What the card says it holds; nothing while a load failed (no count stands beside the error). */
function gridDescription(loading: boolean, error: string | null, searching: boolean, shown: number, count: number): string | undefined {
  if (loading) return 'Cargando vista anual…';
  if (error) return undefined;
  if (searching) return `Mostrando ${shown} de ${count} residencias`;
  return `${count} residencias activas`;
}

export function OverviewSection({ overview, rows, overviewLoading, loading, error, onRetry, searching, ...grid }: OverviewSectionProps) {
  const count = overview?.residences?.length ?? 0;
  let body;
  if (loading) body = <Placeholders />;
  else if (error) body = <LoadError error={error} onRetry={onRetry} />;
  else if (count > 0) body = <PaymentsGrid rows={rows} {...grid} />;
  else body = <p className="py-6 text-center text-sm text-muted-foreground">No hay residencias activas.</p>;
  const description = gridDescription(overviewLoading, loading ? null : error, searching, rows.length, count);
  return (
    <>
      {overview && !error && <OverviewFigures overview={overview} />}
      <Card>
        <CardHeader
          title={`Vista General ${grid.year}`}
          description={description === undefined ? undefined : <span data-testid="grid-summary">{description}</span>}
        />
        <CardContent>{body}</CardContent>
      </Card>
    </>
  );
}
