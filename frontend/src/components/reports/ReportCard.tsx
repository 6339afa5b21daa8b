// One report card of the reports page, bound to its report store: the title with the
// state's badge and the description, then by the store's phase the generate button, the
// progress with its cancel, the ready workbook with its e-mail box, or the error.

import { useState, type ReactNode } from 'react';
import { CircleCheck, Download, FileSpreadsheet, RotateCcw, X } from 'lucide-react';
import { ProgressBar } from '../ProgressBar';
import { Card, CardContent, CardHeader, ErrorBox } from '../surfaces';
import { Badge } from '../ui/badge';
import { Button } from '../ui/button';
import type { ReportPeriod } from '../../lib/calls/report';
import { REPORT_NOT_HELD_NOTICE, type ReportPhase, type ReportStore } from '../../stores/report';
import { ReportEmailBox } from './ReportEmailBox';

export interface ReportCardProps {
  title: string;
  description: string;
  icon: ReactNode;
  store: ReportStore<ReportPeriod>;
  /** The period a click on "Generar Excel" asks for. */
  period: ReportPeriod;
}

function PhaseBadge({ phase }: { phase: ReportPhase }) {
  if (phase === 'generating') return <Badge variant="secondary">Generando...</Badge>;
  if (phase === 'ready') return <Badge>Listo</Badge>;
  if (phase === 'error') return <Badge variant="destructive">Error</Badge>;
  return null;
}

export function ReportCard({ title, description, icon, store, period }: ReportCardProps) {
  const phase = store((s) => s.phase);
  const percentage = store((s) => s.percentage);
  const error = store((s) => s.error);
  const file = store((s) => s.file);
  const notHeld = store((s) => s.notHeld);
  // Bumped on "Nuevo" and "Reintentar": the e-mail box starts empty again.
  const [emailBox, setEmailBox] = useState(0);

  const startOver = () => {
    setEmailBox((n) => n + 1);
    store.getState().reset();
  };
  const generateAgain = () => {
    setEmailBox((n) => n + 1);
    void store.getState().regenerate();
  };

  return (
    <div role="region" aria-label={title}>
      <Card>
        <CardHeader
          title={
            <span className="flex items-center gap-2">
              {icon}
              {title}
            </span>
          }
          description={description}
          action={<PhaseBadge phase={phase} />}
        />
        <CardContent className="space-y-4">
          {phase === 'idle' && (
            <Button className="w-full" onClick={() => void store.getState().generate(period)}>
              <FileSpreadsheet aria-hidden="true" /> Generar Excel
            </Button>
          )}
          {phase === 'generating' && (
            <div className="space-y-3">
              <div className="flex items-center justify-between text-sm">
                <span className="text-muted-foreground">Generando...</span>
                <span className="tabular-nums" data-testid="report-percentage">
                  {percentage}%
                </span>
              </div>
              <ProgressBar value={percentage} label={`Progreso: ${title}`} />
              <Button variant="outline" className="w-full" onClick={() => void store.getState().cancel()}>
                <X aria-hidden="true" /> Cancelar generación
              </Button>
            </div>
          )}
          {phase === 'ready' && file && (
            <div className="space-y-4">
              <div className="flex items-start gap-2 rounded-md border border-primary/30 bg-primary/5 p-3 text-sm">
                <CircleCheck className="mt-0.5 size-4 shrink-0 text-primary" aria-hidden="true" />
                <div className="min-w-0">
                  {file.fileName && <p className="truncate font-medium">{file.fileName}</p>}
                  <p className="text-muted-foreground">Reporte generado correctamente</p>
                </div>
              </div>
              <div className="flex gap-2">
                <Button className="flex-1" onClick={() => store.getState().download()}>
                  <Download aria-hidden="true" /> Descargar
                </Button>
                <Button variant="outline" onClick={startOver}>
                  <RotateCcw aria-hidden="true" /> Nuevo
                </Button>
              </div>
              {file.emailHTML && !notHeld && (
                <ReportEmailBox key={`${emailBox}-${file.generationId}`} store={store} subject={title} />
              )}
              {notHeld && (
                <div className="space-y-3">
                  <ErrorBox>{REPORT_NOT_HELD_NOTICE}</ErrorBox>
                  <Button variant="outline" className="w-full" onClick={generateAgain}>
                    <FileSpreadsheet aria-hidden="true" /> Generar de nuevo
                  </Button>
                </div>
              )}
            </div>
          )}
          {phase === 'error' && (
            <div className="space-y-3">
              <ErrorBox>{error}</ErrorBox>
              <Button variant="outline" className="w-full" onClick={startOver}>
                <RotateCcw aria-hidden="true" /> Reintentar
              </Button>
            </div>
          )}
        </CardContent>
      </Card>
    </div>
  );
}
