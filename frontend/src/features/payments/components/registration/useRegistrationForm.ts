// The registration dialog's form state: the values, the field errors and the form's error,
// and the changes the dialog's controls make to them.

import { useEffect, useState } from 'react';
import type { Residence } from '../../../../components/residence-filter';
import { moneyText } from '../../../../lib/money';
import {
  initialForm,
  withPazYSalvo,
  withRecordType,
  withScope,
  type Field,
  type FieldErrors,
  type RecordType,
  type RegistrationForm,
  type Scope,
} from '../../model/registration';

export function useRegistrationForm(initialRecordType: RecordType, presetHouse: string | undefined, residences: Residence[]) {
  const [form, setForm] = useState<RegistrationForm>(() => initialForm(initialRecordType, presetHouse));
  const [errors, setErrors] = useState<FieldErrors>({});
  const [formError, setFormError] = useState<string | null>(null);
  // Whether the user has edited the amount since the form last started afresh.
  const [amountTyped, setAmountTyped] = useState(false);

  const clear = (...fields: Field[]) =>
    setErrors((e) => {
      if (!fields.some((f) => e[f])) return e;
      const next = { ...e };
      for (const f of fields) delete next[f];
      return next;
    });

  const update = (patch: Partial<RegistrationForm>, ...fields: Field[]) => {
    if ('amount' in patch) setAmountTyped(true);
    setForm((f) => ({ ...f, ...patch }));
    clear(...fields);
  };

  // A payment of one month takes the first chosen house's fee when a house is chosen and
  // the amount is still empty and untouched: once, never while the user edits the amount
  // (an amount cleared by the user stays empty).
  useEffect(() => {
    if (amountTyped || form.recordType !== 'payment' || form.scope !== 'single-month') return;
    if (form.houses.length === 0 || form.amount !== '') return;
    const feeCents = residences.find((r) => r.houseID === form.houses[0])?.monthlyFee;
    if (feeCents !== undefined) setForm((f) => (f.amount === '' ? { ...f, amount: moneyText(feeCents) } : f));
  }, [amountTyped, form.recordType, form.scope, form.houses, form.amount, residences]);

  const toggleHouse = (houseId: string) => {
    if (form.recordType === 'charge') {
      update({ houses: [houseId] }, 'houses');
      return;
    }
    setForm((f) => ({
      ...f,
      houses: f.houses.includes(houseId) ? f.houses.filter((h) => h !== houseId) : [...f.houses, houseId],
    }));
    clear('houses');
  };

  /** A change that starts the form's checks afresh. */
  const restart = (change: (f: RegistrationForm) => RegistrationForm) => {
    setForm(change);
    setAmountTyped(false);
    setErrors({});
    setFormError(null);
  };

  return {
    form,
    errors,
    formError,
    update,
    toggleHouse,
    setRecordType: (recordType: RecordType) => restart((f) => withRecordType(f, recordType)),
    setScope: (scope: Scope) => restart((f) => withScope(f, scope)),
    setPazYSalvo: (on: boolean) => {
      setForm((f) => withPazYSalvo(f, on));
      clear('amount', 'reason');
    },
    /** A fresh form, for the dialog opening again. */
    reset: () => restart(() => initialForm(initialRecordType, presetHouse)),
    /** The outcome of a check or a refusal. */
    showErrors: (fields: FieldErrors, message: string | null = null) => {
      setErrors(fields);
      setFormError(message);
    },
  };
}
