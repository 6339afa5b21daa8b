// The two controls the registration forms repeat: an amount in dollars and a month.

import type { ReactNode } from 'react';
import { FormField } from '../../../../components/FormField';
import { MoneyField } from '../../../../components/MoneyField';
import { MonthPicker } from '../../../../components/MonthPicker';
import { monthKey, parseMonthKey } from '../../../../lib/months';

export interface AmountFieldProps {
  label: ReactNode;
  value: string;
  error?: string;
  disabled?: boolean;
  onChange: (value: string) => void;
}

/** The amount as typed, in dollars with up to two decimals. */
export function AmountField({ label, value, error, disabled, onChange }: AmountFieldProps) {
  return (
    <MoneyField
      id="registration-amount"
      label={label}
      placeholder="0.00"
      value={value}
      error={error}
      disabled={disabled}
      onChange={onChange}
    />
  );
}

export interface MonthFieldProps {
  id: string;
  label: string;
  /** The month's "YYYY-MM" key, or "". */
  value: string;
  error?: string;
  disabled: boolean;
  onChange: (key: string) => void;
}

export function MonthField({ id, label, value, error, disabled, onChange }: MonthFieldProps) {
  return (
    <FormField id={id} label={label} error={error}>
      <MonthPicker id={id} value={parseMonthKey(value)} disabled={disabled} onChange={(v) => onChange(monthKey(v))} />
    </FormField>
  );
}
