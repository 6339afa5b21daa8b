// The field of every amount the interface takes: a labelled text control that keeps what
// the user types (the es-PA way, "1,250.50"), so that nothing is dropped, refilled or
// re-written while the user edits it; the form reads the text into cents when it is sent
// (lib/money).
//
//   <MoneyField id="tx-new-amount" label="Monto" value={amount} onChange={setAmount}
//               rules={{ positive: true }} />
//
// Given `rules`, the control refuses what is not such an amount the way a ValidatedForm
// understands (its message under the field, nothing sent); a form that checks its fields
// itself passes the message as `error` instead.

import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { moneyError, type MoneyMessages, type MoneyRules } from '../lib/money';
import { FormField } from './FormField';
import { Input } from './fields';

export interface MoneyFieldProps {
  /** The control's id (see FormField). */
  id: string;
  label: ReactNode;
  /** The text as typed. */
  value: string;
  onChange: (text: string) => void;
  /** The field's message from its form's own checks. */
  error?: string | null;
  description?: ReactNode;
  placeholder?: string;
  disabled?: boolean;
  /** The amounts a ValidatedForm around the field takes; none leaves the checks to the form. */
  rules?: MoneyRules;
  /** The form's own wording of a refusal under `rules`. */
  messages?: Partial<MoneyMessages>;
  className?: string;
}

export function MoneyField({
  id,
  label,
  value,
  onChange,
  error,
  description,
  placeholder,
  disabled,
  rules,
  messages,
  className,
}: MoneyFieldProps) {
  const ref = useRef<HTMLInputElement>(null);
  const refusal = rules ? moneyError(value, rules, messages) : null;

  // The refusal rides on the control's own validity, which ValidatedForm reads on submit.
  useLayoutEffect(() => {
    ref.current?.setCustomValidity(refusal ?? '');
  }, [refusal]);

  const required = rules ? rules.required !== false : undefined;
  return (
    <FormField id={id} label={label} error={error} description={description} className={className}>
      <Input
        ref={ref}
        type="text"
        inputMode="decimal"
        autoComplete="off"
        spellCheck={false}
        aria-required={required}
        placeholder={placeholder}
        disabled={disabled}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </FormField>
  );
}
