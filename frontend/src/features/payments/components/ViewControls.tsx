// The controls above the payments page's views: "General" or "Detallado", the year, and
// the residence filter.

import type { ReactNode } from 'react';
import { YearSelector } from '../../../components/YearSelector';
import { Card, CardContent } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';

export type PaymentsView = 'overview' | 'detail';

export interface ViewControlsProps {
  view: PaymentsView;
  year: number;
  onGeneral: () => void;
  onDetail: () => void;
  onYear: (year: number) => void;
  /** The residence filter's bar. */
  children: ReactNode;
}

export function ViewControls({ view, year, onGeneral, onDetail, onYear, children }: ViewControlsProps) {
  return (
    <Card>
      <CardContent className="space-y-4 pt-6">
        <div className="flex flex-wrap items-end gap-6">
          <div className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">Vista</span>
            <div role="group" aria-label="Vista" className="inline-flex gap-1">
              <Button variant={view === 'overview' ? 'default' : 'outline'} aria-pressed={view === 'overview'} onClick={onGeneral}>
                General
              </Button>
              <Button variant={view === 'detail' ? 'default' : 'outline'} aria-pressed={view === 'detail'} onClick={onDetail}>
                Detallado
              </Button>
            </div>
          </div>
          <div className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">Año</span>
            <YearSelector value={year} onChange={onYear} />
          </div>
        </div>
        {children}
      </CardContent>
    </Card>
  );
}
