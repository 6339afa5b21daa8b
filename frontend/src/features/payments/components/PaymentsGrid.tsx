// The "General" grid: a page of houses by month, each month cell in the colour of its state
// and leading to that house and month, the month headers leading to the month, and each
// house's progress.

import { Pager } from '../../../components/Pager';
import { ProgressBar } from '../../../components/ProgressBar';
import type { ResidenceAnnualStatus } from '../../../components/residence-filter';
import { HeadCell, TableFrame } from '../../../components/table';
import { Tooltip } from '../../../components/ui/tooltip';
import { cn } from '../../../lib/cn';
import { SHORT_MONTHS } from '../../../lib/months';
import { cellState, monthKeyOf, type CellState } from '../model/grid';

export const GRID_PAGE_SIZE = 10;

const CELL_CLASSES: Record<CellState, string> = {
  Pagado: 'bg-primary',
  'Próximo mes': 'bg-muted',
  Moroso: 'bg-destructive',
};

export interface PaymentsGridProps {
  year: number;
  rows: ResidenceAnnualStatus[];
  page: number;
  onPage: (page: number) => void;
  onRow: (houseId: string) => void;
  onCell: (houseId: string, month: string) => void;
  onMonth: (month: string) => void;
}

function GridRow({ year, row, now, onRow, onCell }: { year: number; row: ResidenceAnnualStatus; now: Date } & Pick<PaymentsGridProps, 'onRow' | 'onCell'>) {
  const percent = row.totalMonths > 0 ? (row.totalPaid / row.totalMonths) * 100 : 0;
  return (
    <tr data-house={row.houseId} className="cursor-pointer border-b border-border hover:bg-muted/40" onClick={() => onRow(row.houseId)}>
      <td className="sticky left-0 z-10 bg-card px-2 py-2">
        <div className="whitespace-nowrap font-medium">{row.houseId}</div>
        <div className="max-w-40 truncate text-xs text-muted-foreground" title={row.ownerName}>
          {row.ownerName}
        </div>
      </td>
      {SHORT_MONTHS.map((name, m) => {
        const state = cellState(row, year, m, now);
        return (
          <td key={name} className="px-1 py-2 text-center">
            <button
              type="button"
              title={state}
              aria-label={state}
              data-month={monthKeyOf(year, m)}
              onClick={(event) => {
                event.stopPropagation();
                onCell(row.houseId, monthKeyOf(year, m));
              }}
              className={cn('inline-block size-5 rounded', CELL_CLASSES[state])}
            />
          </td>
        );
      })}
      <td className="min-w-24 px-2 py-2">
        <div className="whitespace-nowrap text-xs tabular-nums">
          {row.totalPaid}/{row.totalMonths}
        </div>
        <ProgressBar value={percent} label={`Avance ${row.houseId}`} />
      </td>
    </tr>
  );
}

export function PaymentsGrid({ year, rows, page, onPage, onRow, onCell, onMonth }: PaymentsGridProps) {
  const now = new Date();
  const first = (page - 1) * GRID_PAGE_SIZE;
  const shown = rows.slice(first, first + GRID_PAGE_SIZE);
  return (
    <div className="space-y-3">
      <TableFrame label="Vista General">
        <thead>
          <tr className="border-b border-border text-left text-muted-foreground">
            <HeadCell className="sticky left-0 z-10 bg-card">Residencia</HeadCell>
            {SHORT_MONTHS.map((name, m) => (
              // A narrower header than HeadCell's, holding the month's filter button.
              <th key={name} scope="col" className="whitespace-nowrap px-1 py-2 text-center font-medium">
                <Tooltip label={`Filtrar por ${name}`} side="top">
                  <button type="button" className="hover:text-foreground" onClick={() => onMonth(monthKeyOf(year, m))}>
                    {name}
                  </button>
                </Tooltip>
              </th>
            ))}
            <HeadCell>Avance</HeadCell>
          </tr>
        </thead>
        <tbody>
          {shown.length === 0 && (
            <tr>
              <td colSpan={14} className="py-6 text-center text-muted-foreground">
                No se encontraron residencias que coincidan con la búsqueda.
              </td>
            </tr>
          )}
          {shown.map((row) => (
            <GridRow key={row.houseId} year={year} row={row} now={now} onRow={onRow} onCell={onCell} />
          ))}
        </tbody>
      </TableFrame>
      {rows.length > 0 && (
        <Pager page={page} pageSize={GRID_PAGE_SIZE} count={rows.length} noun="residencias" onPage={onPage} testId="grid-pager" />
      )}
    </div>
  );
}
