// The four indicator cards: the month's collection, the outstanding deficit, the health
// index and the year's collection rate.

import type { AnnualOverviewResponse } from '../calls/dashboardCalls';
import { formatMoney } from '../../../lib/format';
import { BRAND, type DashboardData } from '../model/dashboard';
import { Indicator } from './Cards';

export function Indicators({ kpis, annual }: { kpis: DashboardData; annual: AnnualOverviewResponse | null }) {
  return (
    <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-4" data-testid="dashboard-cards">
      <Indicator title="Cobranza Mensual">
        <p className="text-2xl font-semibold" style={{ color: BRAND }}>
          {formatMoney(kpis.monthlyCollection)}
        </p>
      </Indicator>
      <Indicator title="Déficit Pendiente">
        <p className="text-2xl font-semibold text-destructive">{formatMoney(kpis.totalOutstanding)}</p>
      </Indicator>
      <Indicator title="Índice de Salud">
        <p className="text-2xl font-semibold">{kpis.healthIndex.toFixed(1)}%</p>
        <p className="text-xs text-muted-foreground">Residencias sin mora (últ. 3 meses)</p>
      </Indicator>
      <Indicator title="Cobranza Anual">
        {annual ? (
          <>
            <p className="text-2xl font-semibold">{annual.collectionRate.toFixed(1)}%</p>
            <p className="text-xs text-muted-foreground">
              {annual.fullyPaidCount}/{annual.totalResidences} al día
            </p>
          </>
        ) : (
          <p className="text-2xl font-semibold">—</p>
        )}
      </Indicator>
    </div>
  );
}
