// The three figures above the "General" grid: the year's collection, the houses up to date
// and the houses delinquent in the current month.

import type { AnnualOverview } from '../../../components/residence-filter';
import { Card } from '../../../components/surfaces';
import { SHORT_MONTHS } from '../../../lib/months';
import { currentMonth } from '../../../lib/today';

function Figure({ title, value }: { title: string; value: string }) {
  return (
    <Card>
      <div className="p-5">
        <p className="text-sm text-muted-foreground">{title}</p>
        <p className="mt-1 text-2xl font-semibold tabular-nums" data-testid={`figure-${title}`}>
          {value}
        </p>
      </div>
    </Card>
  );
}

export function OverviewFigures({ overview }: { overview: AnnualOverview }) {
  const monthIndex = currentMonth().month;
  return (
    <div className="grid gap-4 sm:grid-cols-3">
      <Figure title="Cobranza Anual" value={`${(overview.collectionRate ?? 0).toFixed(1)}%`} />
      <Figure title="Residencias al Día" value={`${overview.fullyPaidCount ?? 0} / ${overview.totalResidences ?? 0}`} />
      <Figure
        title={`Morosos ${SHORT_MONTHS[monthIndex]}`}
        value={String(overview.monthlyDelinquency?.[monthIndex]?.delinquentCount ?? 0)}
      />
    </div>
  );
}
