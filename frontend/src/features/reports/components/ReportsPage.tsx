// The reports page: the period of the two community reports, the collection report and the
// income statement, each generated in the background and followed by its store. Loaded
// separately the first time /reports is opened.

import { useState } from 'react';
import { FileSpreadsheet, TrendingUp } from 'lucide-react';
import { FormField } from '../../../components/FormField';
import { MonthPicker } from '../../../components/MonthPicker';
import { Card, CardContent, CardHeader } from '../../../components/surfaces';
import { ReportCard } from '../../../components/reports/ReportCard';
import { useCollectionReportStore, useIncomeStatementStore } from '../../../stores/report';
import { defaultPeriod, reportPeriod } from '../model/period';

export default function ReportsPage() {
  const [period, setPeriod] = useState(() => defaultPeriod());
  const collectionRunning = useCollectionReportStore((s) => s.phase === 'generating');
  const incomeRunning = useIncomeStatementStore((s) => s.phase === 'generating');
  const locked = collectionRunning || incomeRunning;
  const request = reportPeriod(period);

  return (
    <div className="space-y-6">
      <div>
        <h2 className="text-2xl font-semibold tracking-tight">Reportes</h2>
        <p className="text-sm text-muted-foreground">Genere informes financieros de cobranza y estado de resultados</p>
      </div>

      <Card>
        <CardHeader title="Período" />
        <CardContent>
          <div className="flex flex-wrap items-end gap-3">
            <FormField id="reports-from" label="Desde" className="w-44">
              <MonthPicker
                id="reports-from"
                value={period.from}
                disabled={locked}
                onChange={(from) => setPeriod((p) => ({ ...p, from }))}
              />
            </FormField>
            <span className="pb-2 text-muted-foreground" aria-hidden="true">
              —
            </span>
            <FormField id="reports-to" label="Hasta" className="w-44">
              <MonthPicker
                id="reports-to"
                value={period.to}
                disabled={locked}
                onChange={(to) => setPeriod((p) => ({ ...p, to }))}
              />
            </FormField>
          </div>
        </CardContent>
      </Card>

      <div className="grid items-start gap-6 md:grid-cols-2">
        <ReportCard
          title="Estado de Cobranza"
          description="Seguimiento de morosidad y estado de pago de cada residencia del conjunto."
          icon={<FileSpreadsheet className="size-5 text-primary" aria-hidden="true" />}
          store={useCollectionReportStore}
          period={request}
        />
        <ReportCard
          title="Estado de Resultados"
          description="Ingresos, gastos y utilidad del período con detalle financiero."
          icon={<TrendingUp className="size-5 text-primary" aria-hidden="true" />}
          store={useIncomeStatementStore}
          period={request}
        />
      </div>
    </div>
  );
}
