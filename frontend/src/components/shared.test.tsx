import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { ProgressBar } from './ProgressBar';
import { StatusBadge } from './StatusBadge';
import { YearSelector, defaultYears } from './YearSelector';
import { ErrorScreen } from './ErrorScreen';

describe('ProgressBar', () => {
  it.each([
    [-20, 0],
    [0, 0],
    [42.4, 42.4],
    [100, 100],
    [250, 100],
    [Number.NaN, 0],
  ])('value %d is drawn at %d percent', (value, percent) => {
    render(<ProgressBar value={value} />);
    const bar = screen.getByRole('progressbar');
    expect(bar).toHaveAttribute('aria-valuenow', String(Math.round(percent)));
    expect((bar.firstElementChild as HTMLElement).style.width).toBe(`${percent}%`);
  });
});

describe('StatusBadge', () => {
  it.each([
    ['SETTLED', 'Saldado', 'default'],
    ['pending', 'Pendiente', 'secondary'],
    ['inactive', 'inactive', 'destructive'],
    ['accepted', 'accepted', 'outline'],
  ])('%s shows %s in the %s style', (status, label, variant) => {
    render(<StatusBadge status={status} />);
    expect(screen.getByText(label)).toHaveAttribute('data-variant', variant);
  });
});

describe('YearSelector', () => {
  it('offers the current year and the two before it, newest first', () => {
    expect(defaultYears(new Date(2026, 0, 1))).toEqual([2026, 2025, 2024]);
  });

  function Harness({ years, onChange }: { years?: number[]; onChange: (y: number) => void }) {
    const [year, setYear] = useState(years?.[0] ?? new Date().getFullYear());
    return (
      <YearSelector
        value={year}
        years={years}
        onChange={(y) => {
          setYear(y);
          onChange(y);
        }}
      />
    );
  }

  it('shows the chosen year and lists the default years', async () => {
    const onChange = vi.fn();
    const now = new Date().getFullYear();
    render(<Harness onChange={onChange} />);
    const trigger = screen.getByRole('combobox', { name: 'Año' });
    expect(trigger).toHaveTextContent(String(now));
    await userEvent.click(trigger);
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([now, now - 1, now - 2].map(String));
    await userEvent.click(screen.getByRole('option', { name: String(now - 2) }));
    expect(onChange).toHaveBeenCalledWith(now - 2);
    expect(screen.getByRole('combobox', { name: 'Año' })).toHaveTextContent(String(now - 2));
  });

  it('a page may pass its own years', async () => {
    render(<Harness years={[2030, 2019]} onChange={() => {}} />);
    await userEvent.click(screen.getByRole('combobox', { name: 'Año' }));
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['2030', '2019']);
  });
});

describe('ErrorScreen', () => {
  it('shows the failure and "Reintentar" renders the application again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    function Fragile() {
      if (fail) throw new Error('cannot read properties of undefined');
      return <p>todo bien</p>;
    }
    render(
      <ErrorScreen>
        <Fragile />
      </ErrorScreen>,
    );
    expect(screen.getByRole('heading', { name: 'Algo salió mal' })).toBeInTheDocument();
    expect(
      screen.getByText('Se produjo un error inesperado en la aplicación. Por favor, intentá recargar la página.'),
    ).toBeInTheDocument();
    expect(screen.getByText('cannot read properties of undefined')).toBeInTheDocument();
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(screen.getByText('todo bien')).toBeInTheDocument();
    expect(screen.queryByText('Algo salió mal')).not.toBeInTheDocument();
  });
});
