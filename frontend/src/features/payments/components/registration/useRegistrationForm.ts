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
  // Whether the amount was set by hand since the form last started afresh: typed by the user,
  // or the "0" of condoning.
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

  // The amount of a payment of one month follows the first chosen house's fee for as long
  // as the user has not typed an amount: choosing, unchoosing and choosing another house
  // moves it to the new first house's fee, and no house chosen empties it. Once the user
  // has typed (an amount cleared by the user included), it stays as typed. Condoning sets
  // the amount itself ("0"), which then stays too.
  const firstHouse = form.houses[0];
  const follows = !amountTyped && !form.pazYSalvo && form.recordType === 'payment' && form.scope === 'single-month';
  useEffect(() => {
    if (!follows) return;
    const feeCents = firstHouse === undefined ? undefined : residences.find((r) => r.houseId === firstHouse)?.monthlyFee;
    const amount = feeCents === undefined ? '' : moneyText(feeCents);
    setForm((f) => (f.amount === amount ? f : { ...f, amount }));
  }, [follows, firstHouse, residences]);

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
      setAmountTyped(true);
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
