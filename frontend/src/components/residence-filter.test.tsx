import { describe, expect, it } from 'vitest';
import { useState } from 'react';
import { act, render, renderHook, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {
  begunMonths,
  countDelinquent,
  filterResidences,
  useResidenceFilter,
  type AnnualOverview,
  type Residence,
} from './residence-filter';
import { ResidenceFilterBar } from './residence-filter-bar';

function residence(houseId: string, ownerName = `Dueño ${houseId}`): Residence {
  return { houseId, ownerName, contactEmail: '', phone: '', monthlyFee: 50, status: 'active', createdBy: '' };
}

function overview(year: number, entries: Array<[string, string[], boolean?]>): AnnualOverview {
  return {
    year,
    residences: entries.map(([houseId, months, delinquent]) => ({
      houseId,
      ownerName: '',
      monthlyFeeCents: 5000,
      paidMonths: months,
      totalPaid: months.length,
      totalMonths: 12,
      isDelinquent: delinquent ?? false,
    })),
    monthlyDelinquency: [],
    totalResidences: entries.length,
    fullyPaidCount: 0,
    collectionRate: 0,
  };
}

const MARCH_2025 = new Date(2025, 2, 15);

describe('residence filter', () => {
  it('searches house and owner without regard to case or accents, in natural house order', () => {
    const list = [residence('10'), residence('2', 'Inversiones Álamo'), residence('A1', 'Beto'), residence('a10')];
    const base = { residences: list, selectedYear: 2025, showDelinquentOnly: false, delinquentMonth: 'all' };
    expect(filterResidences({ ...base, searchQuery: '' }).map((r) => r.houseId)).toEqual(['2', '10', 'A1', 'a10']);
    expect(filterResidences({ ...base, searchQuery: '  ALAMO ' }).map((r) => r.houseId)).toEqual(['2']);
    expect(filterResidences({ ...base, searchQuery: 'a1' }).map((r) => r.houseId)).toEqual(['A1', 'a10']);
  });

  it('counts the months that have begun', () => {
    expect(begunMonths(2024, MARCH_2025)).toHaveLength(12);
    expect(begunMonths(2025, MARCH_2025)).toEqual(['01', '02', '03']);
    expect(begunMonths(2026, MARCH_2025)).toEqual([]);
  });

  it('keeps delinquent houses: flagged, or missing a begun month; by month only for a begun one', () => {
    const list = [residence('1'), residence('2'), residence('3'), residence('4'), residence('5')];
    const data = overview(2025, [
      ['1', ['2025-01', '2025-02', '2025-03']],
      ['2', ['2025-01', '2025-03', '2025-04']], // February missing
      ['3', ['2025-01', '2025-02', '2025-03'], true], // flagged by the overview
      ['4', []],
      // house 5 has no entry in the overview
    ]);
    const run = (month: string, year = 2025) =>
      filterResidences({
        residences: list,
        annualData: data,
        selectedYear: year,
        searchQuery: '',
        showDelinquentOnly: true,
        delinquentMonth: month,
        now: MARCH_2025,
      }).map((r) => r.houseId);
    expect(run('all')).toEqual(['2', '3', '4']);
    expect(run('02')).toEqual(['2', '4']);
    expect(run('03')).toEqual(['4']);
    expect(run('04')).toEqual([]); // April has not begun
    expect(run('03', 2026)).toEqual([]);
    // Without an overview the delinquent view removes nothing.
    expect(
      filterResidences({
        residences: list,
        annualData: null,
        selectedYear: 2025,
        searchQuery: '',
        showDelinquentOnly: true,
        delinquentMonth: '02',
      }),
    ).toHaveLength(5);
  });

  it('counts per begun month and under "all" for the searched houses only', () => {
    const list = [residence('1', 'Ana'), residence('2', 'Beto'), residence('3', 'Ana Sofía')];
    const data = overview(2025, [
      ['1', ['2025-01']],
      ['2', []],
      ['3', ['2025-01', '2025-02', '2025-03'], true],
    ]);
    const counts = countDelinquent(list, data, 2025, '', MARCH_2025);
    expect(counts).toMatchObject({ all: 3, '01': 1, '02': 2, '03': 2, '04': 0, '12': 0 });
    expect(countDelinquent(list, data, 2025, 'ana', MARCH_2025)).toMatchObject({ all: 2, '01': 0, '02': 1 });
    expect(countDelinquent(list, undefined, 2025, '', MARCH_2025)).toEqual({});
  });

  it('the hook starts empty, off and on "all", and follows its setters', () => {
    const list = [residence('B'), residence('A')];
    const { result } = renderHook(() => useResidenceFilter(list, null, 2025));
    expect(result.current.searchQuery).toBe('');
    expect(result.current.showDelinquentOnly).toBe(false);
    expect(result.current.delinquentMonth).toBe('all');
    expect(result.current.filteredResidences.map((r) => r.houseId)).toEqual(['A', 'B']);
    act(() => result.current.setSearchQuery('b'));
    expect(result.current.filteredResidences.map((r) => r.houseId)).toEqual(['B']);
  });
});

function Bar({ counts, disabled = false }: { counts: Record<string, number>; disabled?: boolean }) {
  const [query, setQuery] = useState('');
  const [on, setOn] = useState(false);
  const [month, setMonth] = useState('all');
  return (
    <>
      <ResidenceFilterBar
        searchQuery={query}
        onSearchChange={setQuery}
        showDelinquent={on}
        onDelinquentChange={setOn}
        selectedMonth={month}
        onMonthChange={setMonth}
        delinquentCounts={counts}
        disabledDelinquent={disabled}
      />
      <output data-testid="state">{`${query}|${on}|${month}`}</output>
    </>
  );
}

describe('residence filter bar', () => {
  it('searches, toggles "Solo morosos" and offers the months with their counts', async () => {
    const user = userEvent.setup();
    render(<Bar counts={{ all: 4, '01': 0, '02': 3, '03': 1 }} />);
    await user.type(screen.getByPlaceholderText('Buscar casa o propietario...'), 'A1');
    expect(screen.getByTestId('state')).toHaveTextContent('A1|false|all');
    expect(screen.queryByRole('combobox', { name: 'Mes' })).not.toBeInTheDocument();

    const toggle = screen.getByRole('button', { name: 'Solo morosos' });
    await user.click(toggle);
    expect(toggle).toHaveAttribute('aria-pressed', 'true');
    const trigger = screen.getByRole('combobox', { name: 'Mes' });
    expect(within(trigger).getByText('Todos los meses')).toBeInTheDocument();
    expect(within(trigger).getByText('4')).toBeInTheDocument();

    await user.click(trigger);
    const options = await screen.findAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual([
      'Todos los meses4',
      'Enero',
      'Febrero3',
      'Marzo1',
      'Abril',
      'Mayo',
      'Junio',
      'Julio',
      'Agosto',
      'Septiembre',
      'Octubre',
      'Noviembre',
      'Diciembre',
    ]);
    await user.click(options[2]);
    expect(screen.getByTestId('state')).toHaveTextContent('A1|true|02');
    expect(within(screen.getByRole('combobox', { name: 'Mes' })).getByText('Febrero')).toBeInTheDocument();
  });

  it('hides the delinquent controls when disabled, and the count badge without counts', async () => {
    const { unmount } = render(<Bar counts={{}} disabled />);
    expect(screen.queryByRole('button', { name: 'Solo morosos' })).not.toBeInTheDocument();
    unmount();
    const user = userEvent.setup();
    render(<Bar counts={{}} />);
    await user.click(screen.getByRole('button', { name: 'Solo morosos' }));
    expect(screen.getByTestId('delinquent-month').textContent).toBe('Todos los meses');
  });
});
