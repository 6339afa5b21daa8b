// The dashboard's charts: the year's houses up to date by month, the collection trend and
// the health donut.

import { BarChart, DonutChart } from '../../../components/charts';
import type { MonthlyDelinquencyResponse } from '../../../lib/calls/dashboard';
import { formatMoney } from '../../../lib/format';
import { AMBER, axisDollars, axisWidth, BRAND, healthShares, trendMonthLabel, type DashboardData } from '../model/dashboard';
import { Card } from './Cards';

export function MonthlyChart({ months, year }: { months: MonthlyDelinquencyResponse[]; year: number }) {
  return (
    <Card title="Cobranza por Mes" description={`Residencias al día por mes en ${year}`}>
      <div className="h-64" data-testid="chart-monthly">
        <BarChart
          label="Cobranza por Mes"
          rows={months}
          category={(m) => m.month}
          categoryTick={(m) => m.slice(5, 7)}
          integer
          series={[
            { name: 'Al día', color: BRAND, value: (m) => m.paidCount },
            { name: 'Morosos', color: AMBER, value: (m) => m.delinquentCount },
          ]}
          tooltipTitle={(m) => `Mes: ${m}`}
          tooltipValue={(value, s) => `${value} ${s.name === 'Al día' ? 'al día' : 'morosos'}`}
        />
      </div>
    </Card>
  );
}

export function TrendAndHealth({ kpis }: { kpis: DashboardData }) {
  return (
    <div className="grid gap-4 lg:grid-cols-3">
      <Card title="Tendencia Histórica" description="Evolución de cobranzas mensuales" className="lg:col-span-2">
        <div className="h-64" data-testid="chart-trend">
          <BarChart
            label="Tendencia Histórica"
            rows={kpis.historicalTrend}
            category={(m) => m.month}
            categoryTick={trendMonthLabel}
            valueTick={axisDollars}
            valueAxisWidth={axisWidth(kpis.historicalTrend.map((m) => m.total))}
            fontSize={12}
            radius={4}
            series={[{ name: 'Cobranza', color: BRAND, value: (m) => m.total }]}
            tooltipTitle={(m) => `Mes: ${m}`}
            tooltipValue={(value) => formatMoney(value)}
          />
        </div>
      </Card>
      <Card title="Índice de Salud" description="Residencias que pagaron al menos una vez en los últimos 3 meses">
        <div className="h-64" data-testid="chart-health">
          <DonutChart
            label="Índice de Salud"
            slices={healthShares(kpis.healthIndex)}
            format={(value) => `${value.toFixed(1)}%`}
          />
        </div>
      </Card>
    </div>
  );
}
