// The "General" view: the year's figures and the grid of houses by month.

import type { AnnualOverview, ResidenceAnnualStatus } from '../../../components/residence-filter';
import { Card, CardContent, CardHeader, ErrorBox } from '../../../components/surfaces';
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
  searching: boolean;
}

function gridDescription(loading: boolean, searching: boolean, shown: number, count: number): string {
  if (loading) return 'Cargando vista anual…';
  if (searching) return `Mostrando ${shown} de ${count} residencias`;
  return `${count} residencias activas`;
}

export function OverviewSection({ overview, rows, overviewLoading, loading, error, searching, ...grid }: OverviewSectionProps) {
  const count = overview?.residences?.length ?? 0;
  let body;
  if (loading) body = <Placeholders />;
  else if (error) body = <ErrorBox>{error}</ErrorBox>;
  else if (count > 0) body = <PaymentsGrid rows={rows} {...grid} />;
  else body = <p className="py-6 text-center text-sm text-muted-foreground">No hay residencias activas.</p>;
  return (
    <>
      {overview && <OverviewFigures overview={overview} />}
      <Card>
        <CardHeader
          title={`Vista General ${grid.year}`}
          description={<span data-testid="grid-summary">{gridDescription(overviewLoading, searching, rows.length, count)}</span>}
        />
        <CardContent>{body}</CardContent>
      </Card>
    </>
  );
}
