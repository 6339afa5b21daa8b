// The "General" grid: a page of houses by month, each month cell in the colour of its state
// and leading to that house and month, the month headers leading to the month, and each
// house's progress. By keyboard the grid is one Tab stop: the arrows, Home and End move
// between its cells, and Enter or Space does what a click on the cell does.

import type { KeyboardEvent } from 'react';
import { Pager } from '../../../components/Pager';
import { ProgressBar } from '../../../components/ProgressBar';
import type { ResidenceAnnualStatus } from '../../../components/residence-filter';
import { HeadCell, TableFrame } from '../../../components/table';
import { Tooltip } from '../../../components/ui/tooltip';
import { cn } from '../../../lib/cn';
import { SHORT_MONTHS } from '../../../lib/months';
import { cellLabel, cellState, monthKeyOf, type CellState } from '../model/grid';
import { useGridFocus, type GridCellProps } from './useGridFocus';

export const GRID_PAGE_SIZE = 10;

/** The house, the twelve months and the progress. */
const COLUMNS = SHORT_MONTHS.length + 2;

const CELL_CLASSES: Record<CellState, string> = {
  Pagado: 'bg-primary',
  'Próximo mes': 'bg-muted',
  Moroso: 'bg-destructive',
};

/** The focus ring of a cell of the grid (drawn inside it, so the frame does not cut it). */
const FOCUS = 'outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring';

export interface PaymentsGridProps {
  year: number;
  rows: ResidenceAnnualStatus[];
  page: number;
  onPage: (page: number) => void;
  onRow: (houseId: string) => void;
  onCell: (houseId: string, month: string) => void;
  onMonth: (month: string) => void;
}

/** Enter and Space on a cell that is not a button do what a click on its row does. */
function activatesRow(onRow: () => void) {
  return (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    onRow();
  };
}

interface GridRowProps extends Pick<PaymentsGridProps, 'onRow' | 'onCell'> {
  year: number;
  row: ResidenceAnnualStatus;
  now: Date;
  cell: (col: number) => GridCellProps;
}

function GridRow({ year, row, now, onRow, onCell, cell }: GridRowProps) {
  const percent = row.totalMonths > 0 ? (row.totalPaid / row.totalMonths) * 100 : 0;
  return (
    <tr data-house={row.houseId} className="cursor-pointer border-b border-border hover:bg-muted/40" onClick={() => onRow(row.houseId)}>
      <td className="sticky left-0 z-10 bg-card p-0">
        {/* A click on the house bubbles to its row. */}
        <button type="button" {...cell(0)} className={cn('block w-full rounded px-2 py-2 text-left', FOCUS)}>
          <span className="block whitespace-nowrap font-medium">{row.houseId}</span>{' '}
          <span className="block max-w-40 truncate text-xs text-muted-foreground" title={row.ownerName}>
            {row.ownerName}
          </span>
        </button>
      </td>
      {SHORT_MONTHS.map((name, m) => {
        const state = cellState(row, year, m, now);
        return (
          <td key={name} className="px-1 py-2 text-center">
            <button
              type="button"
              {...cell(m + 1)}
              title={state}
              aria-label={cellLabel(row.houseId, year, m, state)}
              data-month={monthKeyOf(year, m)}
              onClick={(event) => {
                event.stopPropagation();
                onCell(row.houseId, monthKeyOf(year, m));
              }}
              className={cn(
                'inline-block size-5 rounded outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2',
                CELL_CLASSES[state],
              )}
            />
          </td>
        );
      })}
      <td {...cell(COLUMNS - 1)} className={cn('min-w-24 px-2 py-2', FOCUS)} onKeyDown={activatesRow(() => onRow(row.houseId))}>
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
  const focus = useGridFocus(shown.length + 1, COLUMNS);
  return (
    <div className="space-y-3">
      <TableFrame label="Vista General" role="grid" onKeyDown={focus.onKeyDown} onFocus={focus.onFocus}>
        <thead>
          <tr className="border-b border-border text-left text-muted-foreground">
            <HeadCell {...focus.cellProps(0, 0)} className={cn('sticky left-0 z-10 bg-card', FOCUS)}>
              Residencia
            </HeadCell>
            {SHORT_MONTHS.map((name, m) => (
              // A narrower header than HeadCell's, holding the month's filter button.
              <th key={name} scope="col" className="whitespace-nowrap px-1 py-2 text-center font-medium">
                <Tooltip label={`Filtrar por ${name}`} side="top">
                  <button
                    type="button"
                    {...focus.cellProps(0, m + 1)}
                    className={cn('rounded px-0.5 hover:text-foreground', FOCUS)}
                    onClick={() => onMonth(monthKeyOf(year, m))}
                  >
                    {name}
                  </button>
                </Tooltip>
              </th>
            ))}
            <HeadCell {...focus.cellProps(0, COLUMNS - 1)} className={FOCUS}>
              Avance
            </HeadCell>
          </tr>
        </thead>
        <tbody>
          {shown.length === 0 && (
            <tr>
              <td colSpan={COLUMNS} className="py-6 text-center text-muted-foreground">
                No se encontraron residencias que coincidan con la búsqueda.
              </td>
            </tr>
          )}
          {shown.map((row, r) => (
            <GridRow
              key={row.houseId}
              year={year}
              row={row}
              now={now}
              onRow={onRow}
              onCell={onCell}
              cell={(col) => focus.cellProps(r + 1, col)}
            />
          ))}
        </tbody>
      </TableFrame>
      {rows.length > 0 && (
        <Pager page={page} pageSize={GRID_PAGE_SIZE} count={rows.length} noun="residencias" onPage={onPage} testId="grid-pager" />
      )}
    </div>
  );
}
