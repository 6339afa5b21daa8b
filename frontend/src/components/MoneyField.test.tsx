import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MoneyField } from './MoneyField';
import { ValidatedForm } from './ValidatedForm';
import { moneyText, readMoney, type MoneyRules } from '../lib/money';

const LIMIT = 'El monto supera el máximo permitido de B/. 1,000,000,000.00';
const POSITIVE: MoneyRules = { positive: true };
const BALANCE: MoneyRules = { required: false, allowNegative: true };

/** A form of one money field that reports the cents it sends. */
function Form({ rules, start = '', onSend }: { rules: MoneyRules; start?: string; onSend: (cents: number) => void }) {
  const [text, setText] = useState(start);
  return (
    <ValidatedForm
      onSubmit={() => {
        const reading = readMoney(text, rules);
        if (reading.ok) onSend(reading.cents);
      }}
    >
      <MoneyField id="amount" label="Monto" value={text} onChange={setText} rules={rules} />
      <button type="submit">Guardar</button>
    </ValidatedForm>
  );
}

describe('reading a typed amount', () => {
  it.each<[string, MoneyRules, ReturnType<typeof readMoney>]>([
    ['125.00', POSITIVE, { ok: true, cents: 12500 }],
    ['10.05', POSITIVE, { ok: true, cents: 1005 }],
    ['1,250.50', POSITIVE, { ok: true, cents: 125050 }],
    ['1250.50', POSITIVE, { ok: true, cents: 125050 }],
    ['  80 ', POSITIVE, { ok: true, cents: 8000 }],
    ['.5', POSITIVE, { ok: true, cents: 50 }],
    ['7.', POSITIVE, { ok: true, cents: 700 }],
    ['0.29', POSITIVE, { ok: true, cents: 29 }],
    ['1,000,000,000.00', POSITIVE, { ok: true, cents: 100_000_000_000 }],
    ['1,000,000,000.01', POSITIVE, { ok: false, problem: 'range' }],
    ['99999999999999999999', POSITIVE, { ok: false, problem: 'range' }],
    ['', POSITIVE, { ok: false, problem: 'empty' }],
    ['   ', POSITIVE, { ok: false, problem: 'empty' }],
    ['0', POSITIVE, { ok: false, problem: 'zero' }],
    ['0', {}, { ok: true, cents: 0 }],
    ['-5', POSITIVE, { ok: false, problem: 'negative' }],
    ['-5', {}, { ok: false, problem: 'negative' }],
    ['1e9', POSITIVE, { ok: false, problem: 'malformed' }],
    ['12,50', POSITIVE, { ok: false, problem: 'malformed' }],
    ['1,2500', POSITIVE, { ok: false, problem: 'malformed' }],
    [',250', POSITIVE, { ok: false, problem: 'malformed' }],
    ['1.2.3', POSITIVE, { ok: false, problem: 'malformed' }],
    ['+5', POSITIVE, { ok: false, problem: 'malformed' }],
    ['5-', POSITIVE, { ok: false, problem: 'malformed' }],
    ['$5', POSITIVE, { ok: false, problem: 'malformed' }],
    ['.', POSITIVE, { ok: false, problem: 'malformed' }],
    ['-', BALANCE, { ok: false, problem: 'malformed' }],
    ['abc', POSITIVE, { ok: false, problem: 'malformed' }],
    ['12.345', POSITIVE, { ok: false, problem: 'decimals' }],
    ['12.340', POSITIVE, { ok: false, problem: 'decimals' }],
    ['', BALANCE, { ok: true, cents: 0 }],
    ['-1,250.50', BALANCE, { ok: true, cents: -125050 }],
    ['-1,000,000,000.01', BALANCE, { ok: false, problem: 'range' }],
  ])('"%s" with %o reads %o', (text, rules, reading) => {
    expect(readMoney(text, rules)).toEqual(reading);
  });

  it.each([
    [5000, '50.00'],
    [7550, '75.50'],
    [5, '0.05'],
    [125050, '1250.50'],
    [-500, '-5.00'],
  ])('%i cents are written %s, and read back as the same cents', (cents, text) => {
    expect(moneyText(cents)).toBe(text);
    expect(readMoney(text, BALANCE)).toEqual({ ok: true, cents });
  });
});

// Each sequence is typed key by key into the field as it starts; {Backspace} clears it key
// by key, {Control>}a{/Control} selects all so that the next key overwrites.
const BACKSPACE5 = '{Backspace}'.repeat(5);
const SELECT_ALL = '{Control>}a{/Control}';

describe('the money field in a checked form', () => {
  it.each<[string, string, string, string, MoneyRules, number | string]>([
    ['typed into an empty field', '', '125.00', '125.00', POSITIVE, 12500],
    ['keeps the decimal point', '', '10.05', '10.05', POSITIVE, 1005],
    ['takes thousands separators', '', '1,250.50', '1,250.50', POSITIVE, 125050],
    ['cleared with Backspace, then typed', '75.00', `${BACKSPACE5}80`, '80', POSITIVE, 8000],
    ['overwritten after select-all', '75.00', `${SELECT_ALL}125.00`, '125.00', POSITIVE, 12500],
    ['an exponent', '', '1e9', '1e9', POSITIVE, 'Ingresa un monto válido, por ejemplo 1,250.50.'],
    ['a negative over the amount', '75.00', `${SELECT_ALL}-5`, '-5', POSITIVE, 'El monto no puede ser negativo.'],
    ['three decimals', '', '12.345', '12.345', POSITIVE, 'Usa como máximo dos decimales.'],
    ['zero', '', '0', '0', POSITIVE, 'El monto debe ser mayor a cero.'],
    ['nothing left after Backspace', '5', '{Backspace}', '', POSITIVE, 'Este campo es obligatorio.'],
    ['beyond the limit', '', '1000000000.01', '1000000000.01', POSITIVE, LIMIT],
    ['a negative balance', '', '-1,250.50', '-1,250.50', BALANCE, -125050],
    ['an empty balance', '', '', '', BALANCE, 0],
  ])('%s: from "%s", keys %s', async (_name, start, keys, held, rules, outcome) => {
    const user = userEvent.setup();
    const onSend = vi.fn();
    render(<Form rules={rules} start={start} onSend={onSend} />);
    const field = screen.getByLabelText('Monto');
    await user.click(field);
    if (keys) await user.keyboard(keys);
    // The field holds what was typed, nothing more and nothing less.
    expect(field).toHaveValue(held);
    await user.click(screen.getByRole('button', { name: 'Guardar' }));
    if (typeof outcome === 'number') {
      expect(onSend).toHaveBeenCalledWith(outcome);
      expect(field).not.toHaveAttribute('aria-invalid');
    } else {
      expect(onSend).not.toHaveBeenCalled();
      expect(screen.getByText(outcome)).toHaveAttribute('id', 'amount-error');
      expect(field).toHaveAttribute('aria-invalid', 'true');
      expect(field).toHaveFocus();
    }
  });

  it('words a refusal the way its form says, until the field is edited', async () => {
    const user = userEvent.setup();
    function Fee() {
      const [text, setText] = useState('-5');
      return (
        <ValidatedForm onSubmit={() => {}}>
          <MoneyField id="fee" label="Cuota" value={text} onChange={setText} rules={{}} messages={{ negative: 'La cuota no puede ser negativa' }} />
          <button type="submit">Guardar</button>
        </ValidatedForm>
      );
    }
    render(<Fee />);
    await user.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(screen.getByText('La cuota no puede ser negativa')).toBeInTheDocument();
    await user.type(screen.getByLabelText('Cuota'), '{Backspace}');
    expect(screen.queryByText('La cuota no puede ser negativa')).toBeNull();
  });

  it('shows the message of a form that checks its fields itself, and no refusal of its own', async () => {
    const user = userEvent.setup();
    const onSubmit = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <MoneyField id="amount" label="Monto" value="1e9" onChange={() => {}} error="El monto debe ser mayor a cero" />
        <button type="submit">Guardar</button>
      </form>,
    );
    expect(screen.getByLabelText('Monto')).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByText('El monto debe ser mayor a cero')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(onSubmit).toHaveBeenCalled();
  });
});
