import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { TooltipProvider } from '../../../components/ui/tooltip';
import type { ResidenceAnnualStatus } from '../../../components/residence-filter';
import { PaymentsGrid } from './PaymentsGrid';

// A past year, so that every unpaid month reads "Moroso" whatever today is.
const YEAR = 2024;

function house(houseId: string, ownerName: string, paid: number[] = []): ResidenceAnnualStatus {
  const paidMonths = paid.map((m) => `${YEAR}-${String(m).padStart(2, '0')}`);
  return { houseId, ownerName, monthlyFeeCents: 5000, paidMonths, totalPaid: paid.length, totalMonths: 12, isDelinquent: paid.length < 12 };
}

const ROWS = [house('A1', 'José Núñez Ávila', [1, 3]), house('A2', 'Ana Pérez'), house('B1', 'Luis Mora', [12])];

function renderGrid(rows = ROWS, page = 1) {
  const calls = { onRow: vi.fn(), onCell: vi.fn(), onMonth: vi.fn(), onPage: vi.fn() };
  const ui = (shownPage: number) => (
    <TooltipProvider>
      <button type="button">Antes</button>
      <PaymentsGrid year={YEAR} rows={rows} page={shownPage} {...calls} />
      <button type="button">Después</button>
    </TooltipProvider>
  );
  const view = render(ui(page));
  return { ...calls, showPage: (p: number) => view.rerender(ui(p)) };
}

const grid = () => screen.getByRole('grid', { name: 'Vista General' });
const focusedCell = () => (document.activeElement as HTMLElement | null)?.dataset.gridCell;

describe('the payments grid by keyboard', () => {
  it('is one Tab stop, on the first house, and Tab leaves it', async () => {
    const user = userEvent.setup();
    renderGrid();
    expect(grid().querySelectorAll('[tabindex="0"]')).toHaveLength(1);
    expect(grid().querySelectorAll('button:not([tabindex="-1"]), [tabindex="0"]')).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: 'Antes' }));
    await user.tab();
    expect(document.activeElement).toHaveAccessibleName('A1 José Núñez Ávila');
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Después' }));
    await user.tab({ shift: true });
    expect(focusedCell()).toBe('1:0');
  });

  it('names each month cell by house, month and state', () => {
    renderGrid();
    expect(screen.getByRole('button', { name: 'Casa A1, enero 2024, Pagado' })).toHaveAttribute('data-month', '2024-01');
    expect(screen.getByRole('button', { name: 'Casa A1, febrero 2024, Moroso' })).toHaveAttribute('title', 'Moroso');
    expect(screen.getByRole('button', { name: 'Casa B1, diciembre 2024, Pagado' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Pagado' })).toBeNull();
  });

  it('moves by the arrows, Home and End, and stops at the edges', async () => {
    const user = userEvent.setup();
    renderGrid();
    await user.click(screen.getByRole('button', { name: 'Antes' }));
    await user.tab();
    // Each key and the cell it reaches (row 0 is the header row; 3 houses, 14 columns).
    const steps: [string, string][] = [
      ['{ArrowRight}', '1:1'],
      ['{ArrowDown}', '2:1'],
      ['{End}', '2:13'],
      ['{ArrowRight}', '2:13'],
      ['{Home}', '2:0'],
      ['{ArrowLeft}', '2:0'],
      ['{ArrowUp}{ArrowUp}', '0:0'],
      ['{ArrowUp}', '0:0'],
      ['{ArrowRight}{ArrowRight}', '0:2'],
      ['{Control>}{End}{/Control}', '3:13'],
      ['{ArrowDown}', '3:13'],
      ['{Control>}{Home}{/Control}', '0:0'],
    ];
    for (const [keys, cell] of steps) {
      await user.keyboard(keys);
      expect(focusedCell(), keys).toBe(cell);
    }
    await user.keyboard('{ArrowDown}{ArrowRight}{ArrowRight}{ArrowRight}');
    expect(document.activeElement).toHaveAccessibleName('Casa A1, marzo 2024, Pagado');
    // The cell reached keeps the Tab stop: out and back lands on it.
    await user.tab();
    await user.tab({ shift: true });
    expect(document.activeElement).toHaveAccessibleName('Casa A1, marzo 2024, Pagado');
    expect(grid().querySelectorAll('[tabindex="0"]')).toHaveLength(1);
  });

  it('Enter and Space do what a click does', async () => {
    const user = userEvent.setup();
    const { onRow, onCell, onMonth } = renderGrid();
    await user.click(screen.getByRole('button', { name: 'Antes' }));
    await user.tab();
    await user.keyboard(' ');
    expect(onRow).toHaveBeenLastCalledWith('A1');
    await user.keyboard('{ArrowDown}{ArrowRight}{ArrowRight}{ArrowRight}{Enter}');
    expect(onCell).toHaveBeenLastCalledWith('A2', '2024-03');
    expect(onRow).toHaveBeenCalledTimes(1);
    await user.keyboard('{End} ');
    expect(onRow).toHaveBeenLastCalledWith('A2');
    await user.keyboard('{ArrowDown}{Enter}');
    expect(onRow).toHaveBeenLastCalledWith('B1');
    expect(onRow).toHaveBeenCalledTimes(3);
    await user.keyboard('{Control>}{Home}{/Control}{ArrowRight}{ArrowRight}{Enter}');
    expect(onMonth).toHaveBeenLastCalledWith('2024-02');
    // The Residencia and Avance headers do nothing.
    await user.keyboard('{Home}{Enter}{End} ');
    expect(onMonth).toHaveBeenCalledTimes(1);
    expect(onRow).toHaveBeenCalledTimes(3);
    expect(onCell).toHaveBeenCalledTimes(1);
  });

  it('a clicked cell becomes the Tab stop', async () => {
    const user = userEvent.setup();
    const { onCell } = renderGrid();
    await user.click(screen.getByRole('button', { name: 'Casa B1, mayo 2024, Moroso' }));
    expect(onCell).toHaveBeenCalledWith('B1', '2024-05');
    await user.tab();
    await user.tab({ shift: true });
    expect(document.activeElement).toHaveAccessibleName('Casa B1, mayo 2024, Moroso');
  });

  it('keeps its Tab stop inside a shorter page', async () => {
    const user = userEvent.setup();
    const many = Array.from({ length: 23 }, (_, i) => house(`C${i + 1}`, `Dueño ${i + 1}`));
    const { showPage } = renderGrid(many);
    await user.click(screen.getByRole('button', { name: 'Casa C10, abril 2024, Moroso' }));
    showPage(3);
    const stops = grid().querySelectorAll<HTMLElement>('[tabindex="0"]');
    expect(stops).toHaveLength(1);
    expect(stops[0]).toHaveAccessibleName('Casa C23, abril 2024, Moroso');
    await user.click(screen.getByRole('button', { name: 'Antes' }));
    await user.tab();
    expect(document.activeElement).toHaveAccessibleName('Casa C23, abril 2024, Moroso');
    await user.keyboard('{ArrowUp}{ArrowUp}{ArrowUp}');
    expect(document.activeElement).toHaveAccessibleName('Abr');
  });

  it('with no house shown the header row holds the stop', async () => {
    const user = userEvent.setup();
    renderGrid([house('A1', 'José')], 2);
    expect(screen.getByText('No se encontraron residencias que coincidan con la búsqueda.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Antes' }));
    await user.tab();
    expect(focusedCell()).toBe('0:0');
    await user.keyboard('{ArrowDown}');
    expect(focusedCell()).toBe('0:0');
  });
});
