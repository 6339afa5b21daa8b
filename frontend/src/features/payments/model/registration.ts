// The registration dialog's rules: the form and its changes, the checks before sending, the
// bound call each choice makes, the submit button's text and the Spanish message of each
// refusal.

import { monthKey, parseMonthKey } from '../../../lib/months';
import { currentMonth as programMonth, today } from '../../../lib/today';
import { userTextOr } from '../../../lib/errorText';
import type { ChargeController } from '../../../lib/calls/charge';
import type { BatchItemResult, BulkPaymentResponse, PaymentController } from '../../../lib/calls/payment';
import type { SettlementController } from '../../../lib/calls/settlement';
import { plural, pluralEnding } from '../../../lib/format';
import { moneyCents, moneyError, readMoney, type MoneyMessages, type MoneyRules } from '../../../lib/money';
import { refusalCode, refusalField, rejectionText, type ErrorCode } from '../../../lib/refusal';

export type RecordType = 'payment' | 'charge';
export type Scope = 'single-month' | 'month-range';
export type Field = 'concept' | 'amount' | 'month' | 'fromMonth' | 'toMonth' | 'houses' | 'reason';
export type FieldErrors = Partial<Record<Field, string>>;

export const MAX_RANGE_MONTHS = 24;

export interface RegistrationForm {
  recordType: RecordType;
  scope: Scope;
  concept: string;
  amount: string;
  month: string;
  fromMonth: string;
  toMonth: string;
  date: string;
  houses: string[];
  pazYSalvo: boolean;
  reason: string;
}

/** The program's current month, "YYYY-MM". */
export function currentMonth(now: Date = new Date()): string {
  return monthKey(programMonth(now));
}

/**
 * A fresh form. The payment date is the program's day, the same day as the default month
 * (the UTC date is already tomorrow in the evening in Panama).
 */
export function initialForm(recordType: RecordType, presetHouse?: string, now: Date = new Date()): RegistrationForm {
  return {
    recordType,
    scope: 'single-month',
    concept: '',
    amount: '',
    month: currentMonth(now),
    fromMonth: '',
    toMonth: '',
    date: today(now),
    houses: presetHouse ? [presetHouse] : [],
    pazYSalvo: false,
    reason: '',
  };
}

/** Switching the record type resets everything but the houses (a charge keeps only the first). */
export function withRecordType(form: RegistrationForm, recordType: RecordType, now: Date = new Date()): RegistrationForm {
  const houses = recordType === 'charge' ? form.houses.slice(0, 1) : form.houses;
  return { ...initialForm(recordType, undefined, now), houses };
}

export function withScope(form: RegistrationForm, scope: Scope, now: Date = new Date()): RegistrationForm {
  if (scope === 'month-range') return { ...form, scope, fromMonth: '', toMonth: '' };
  return { ...form, scope, amount: '', month: currentMonth(now) };
}

/** Condoning sets the amount to "0"; turning it off empties the reason and leaves the "0". */
export function withPazYSalvo(form: RegistrationForm, on: boolean): RegistrationForm {
  return on ? { ...form, pazYSalvo: true, amount: '0' } : { ...form, pazYSalvo: false, reason: '' };
}

const MONTH_FORMAT = /^\d{4}-(0[1-9]|1[0-2])$/;

/** Months from `from` to `to` inclusive: 0 or less when `to` comes first. */
export function monthSpan(from: string, to: string): number {
  const a = parseMonthKey(from);
  const b = parseMonthKey(to);
  if (!a || !b) return 0;
  return (b.year - a.year) * 12 + (b.month - a.month) + 1;
}

/** Every month from `from` to `to`, inclusive. */
export function monthsOfRange(from: string, to: string): string[] {
  const start = parseMonthKey(from);
  const count = monthSpan(from, to);
  if (!start || count <= 0) return [];
  const out: string[] = [];
  for (let i = 0; i < count; i++) {
    const index = start.month + i;
    out.push(monthKey({ year: start.year + Math.floor(index / 12), month: index % 12 }));
  }
  return out;
}

/** An amount of a payment or a charge: required and above 0. */
export const AMOUNT_RULES: MoneyRules = { positive: true };

const AMOUNT_REQUIRED = 'El monto es obligatorio';
const AMOUNT_NOT_POSITIVE = 'El monto debe ser mayor a cero';

/** The dialog's wording of a refused amount (the rest as every money field words it). */
export const AMOUNT_MESSAGES: Partial<MoneyMessages> = {
  empty: AMOUNT_REQUIRED,
  negative: AMOUNT_NOT_POSITIVE,
  zero: AMOUNT_NOT_POSITIVE,
};

/** The typed amount in whole cents, or null while it is not an amount above 0. */
export function typedCents(amount: string): number | null {
  const reading = readMoney(amount, AMOUNT_RULES);
  return reading.ok ? reading.cents : null;
}

/** The cents of a checked amount. */
function toCents(amount: string): number {
  return moneyCents(amount, AMOUNT_RULES);
}

function checkAmount(amount: string, errors: FieldErrors): void {
  const message = moneyError(amount, AMOUNT_RULES, AMOUNT_MESSAGES);
  if (message) errors.amount = message;
}

/**
 * The messages of a range whose two months are well formed but do not make a range the
 * dialog sends: backwards, or longer than the limit. Empty while a month is missing or
 * malformed (those have messages of their own on submit). Shown as soon as both months are
 * chosen, so a backwards range never offers a count.
 */
export function rangeErrors(form: RegistrationForm): FieldErrors {
  if (form.scope !== 'month-range') return {};
  if (!MONTH_FORMAT.test(form.fromMonth) || !MONTH_FORMAT.test(form.toMonth)) return {};
  const months = monthSpan(form.fromMonth, form.toMonth);
  if (months <= 0) {
    return {
      fromMonth: 'El mes inicial debe ser anterior al final',
      toMonth: 'El mes final debe ser posterior al inicial',
    };
  }
  if (months > MAX_RANGE_MONTHS) return { toMonth: `El rango no puede superar ${MAX_RANGE_MONTHS} meses` };
  return {};
}

/** The messages of every failing field; empty when the form may be sent. */
export function validate(form: RegistrationForm): FieldErrors {
  const errors: FieldErrors = {};
  if (form.recordType === 'charge') {
    if (form.houses.length !== 1) errors.houses = 'Selecciona una residencia';
    if (form.concept.trim() === '') errors.concept = 'El concepto es obligatorio';
    checkAmount(form.amount, errors);
    return errors;
  }
  if (form.houses.length === 0) errors.houses = 'Selecciona al menos una residencia';
  if (form.scope === 'single-month') {
    if (!form.pazYSalvo) checkAmount(form.amount, errors);
    if (form.month.trim() === '') errors.month = 'El mes es obligatorio';
    else if (!MONTH_FORMAT.test(form.month)) errors.month = 'Formato de mes inválido (YYYY-MM)';
  } else {
    if (form.fromMonth.trim() === '') errors.fromMonth = 'Selecciona el mes inicial';
    else if (!MONTH_FORMAT.test(form.fromMonth)) errors.fromMonth = 'Formato inválido';
    if (form.toMonth.trim() === '') errors.toMonth = 'Selecciona el mes final';
    else if (!MONTH_FORMAT.test(form.toMonth)) errors.toMonth = 'Formato inválido';
    Object.assign(errors, { ...rangeErrors(form), ...errors });
  }
  if (form.pazYSalvo && form.reason.trim() === '') errors.reason = 'El motivo es obligatorio';
  return errors;
}

export function submitLabel(form: RegistrationForm, submitting: boolean): string {
  if (submitting) return 'Guardando…';
  if (form.recordType === 'charge') return 'Registrar';
  const houses = form.houses.length;
  if (form.pazYSalvo) {
    if (form.scope === 'month-range') return 'Saldar rango de meses';
    return houses > 1 ? `Saldar ${houses} mes(es)` : 'Saldar mes';
  }
  if (form.scope === 'single-month') return houses <= 1 ? 'Guardar' : `Registrar ${plural(houses, 'pago')}`;
  const months = monthSpan(form.fromMonth, form.toMonth);
  if (!form.fromMonth || !form.toMonth || houses === 0 || months <= 0) return 'Registrar';
  return `Registrar ${plural(houses * months, 'cuota')}`;
}

/** The request of a bound call, as `lib/calls` types it. */
type RequestOf<Call extends (request: never) => unknown> = Parameters<Call>[0];

/** What the dialog sends for a checked form. */
export type RegistrationCall =
  | { kind: 'charge'; request: RequestOf<typeof ChargeController.RegisterCharge> }
  | { kind: 'payment'; request: RequestOf<typeof PaymentController.RegisterPayment> }
  | { kind: 'settle'; request: RequestOf<typeof PaymentController.SettleMonth> }
  | { kind: 'bulk-payments'; request: RequestOf<typeof PaymentController.BulkRegisterPayments> }
  | { kind: 'bulk-settle'; request: RequestOf<typeof SettlementController.BulkSettle> }
  | { kind: 'range'; request: RequestOf<typeof PaymentController.RegisterExtraordinaryPayments> };

export function registrationCall(form: RegistrationForm, submissionKey = ''): RegistrationCall {
  const date = form.date ? { dateLogged: form.date } : {};
  // The dialog's submission key goes with the calls that create one record of their own.
  const key = submissionKey ? { submissionKey } : {};
  if (form.recordType === 'charge') {
    return {
      kind: 'charge',
      request: { houseId: form.houses[0], amountCents: toCents(form.amount), concept: form.concept.trim(), ...date, ...key },
    };
  }
  if (form.scope === 'month-range') {
    if (form.pazYSalvo) {
      const months = monthsOfRange(form.fromMonth, form.toMonth);
      return {
        kind: 'bulk-settle',
        request: { residences: form.houses.map((houseId) => ({ houseId, months })), description: form.reason },
      };
    }
    return { kind: 'range', request: { residences: [...form.houses], fromMonth: form.fromMonth, toMonth: form.toMonth } };
  }
  if (form.houses.length === 1) {
    const houseId = form.houses[0];
    if (form.pazYSalvo) return { kind: 'settle', request: { houseId, monthPaid: form.month, description: form.reason } };
    return {
      kind: 'payment',
      request: { houseId, amountCents: toCents(form.amount), monthPaid: form.month, ...date, ...key },
    };
  }
  if (form.pazYSalvo) {
    return {
      kind: 'bulk-settle',
      request: { residences: form.houses.map((houseId) => ({ houseId, months: [form.month] })), description: form.reason },
    };
  }
  const amountCents = toCents(form.amount);
  return {
    kind: 'bulk-payments',
    request: { payments: form.houses.map((houseId) => ({ houseId, amountCents, monthPaid: form.month })) },
  };
}

/** A notice of a month range's answer. */
export interface RangeNotice {
  level: 'success' | 'info' | 'warning';
  text: string;
}

/** A failed attempt the dialog words itself: its message is the Spanish text shown. */
export class RegistrationFailed extends Error {}

/** The notices of a month range's answer; throws the attempt's failure when nothing was registered. */
export function rangeNotices(answer: BulkPaymentResponse, from: string, to: string): RangeNotice[] {
  const succeeded = answer.succeeded ?? 0;
  const failed = answer.failed ?? 0;
  const skipped = answer.skipped ?? 0;
  if (succeeded === 0 && failed > 0) {
    const first = (answer.items ?? []).find((item) => item.error);
    throw new RegistrationFailed(first ? itemText(first) : `${plural(failed, 'pago')} fallaron.`);
  }
  const notices: RangeNotice[] = [];
  if (skipped > 0 && succeeded === 0) notices.push({ level: 'info', text: 'Todos los pagos en este rango ya estaban registrados.' });
  if (succeeded > 0) {
    notices.push({
      level: 'success',
      text: `${plural(succeeded, 'cuota')} registrada${pluralEnding(succeeded)} (${from} — ${to}).`,
    });
  }
  if (failed > 0) notices.push({ level: 'warning', text: `${plural(failed, 'pago')} no se pudieron registrar.` });
  return notices;
}

export const REGISTRATION_FAILURE = 'No se pudo completar el registro.';

/** Where a refusal's message goes: fields, or the form's error box. */
export interface RefusalMessage {
  fields: FieldErrors;
  form: string | null;
}

/** The month field of the form's scope. */
function monthFieldOf(form: RegistrationForm): Field {
  return form.scope === 'month-range' ? 'fromMonth' : 'month';
}

/** The fields of a refusal's message for this form, or null for the form's error box. */
type Rule = (form: RegistrationForm, text: string) => FieldErrors | null;

const monthFormat: Rule = (form) => ({ [monthFieldOf(form)]: 'Formato de mes inválido (YYYY-MM)' });

/** The Spanish message of a validation refusal, by the request field it names. */
// The back end's own Spanish refusals (an amount or a typed text above its bound) are
// shown as they stand on the field they are about; its other refusals of a field give
// the field's fixed message.
const INVALID_FIELD: Record<string, Rule> = {
  concept: (form, text) =>
    form.recordType === 'charge' ? { concept: userTextOr(text, 'El concepto es obligatorio') } : null,
  description: (form, text) => (form.pazYSalvo ? { reason: userTextOr(text, 'El motivo es obligatorio') } : null),
  monthPaid: monthFormat,
  fromMonth: monthFormat,
  toMonth: monthFormat,
  amountCents: (_form, text) => ({ amount: userTextOr(text, 'El monto debe ser mayor a cero') }),
  houseId: () => ({ houses: 'La residencia no es válida' }),
};

const monthTaken: Rule = (form) => ({ [monthFieldOf(form)]: 'Este mes ya tiene un pago registrado' });

/**
 * The Spanish message of a conflict, by the request field it names. The store's own
 * conflict names no field: for a payment it is the month another registration took first.
 */
const CONFLICT_FIELD: Record<string, Rule> = {
  monthPaid: monthTaken,
  '': (form, text) => (form.recordType === 'payment' ? monthTaken(form, text) : null),
};

const RULES_BY_CODE: Partial<Record<ErrorCode, Record<string, Rule>>> = {
  validation: INVALID_FIELD,
  conflict: CONFLICT_FIELD,
};

export const SERVICE_UNAVAILABLE = 'El servicio no está disponible en este momento. Intente nuevamente.';

/**
 * The Spanish text of a failure that is about no field: by its kind where the kind says what
 * happened (the only record a registration looks up is the house, so "not found" is always
 * the house), a Spanish sentence of the back end as it stands; anything else the dialog's
 * own failure text. English, store and SDK texts never reach the form.
 */
export function failureText(failure: unknown): string {
  if (failure instanceof RegistrationFailed) return failure.message;
  return codeText(failure) ?? userTextOr(failure, REGISTRATION_FAILURE);
}

/** The Spanish of a failure's kind, where the kind alone says what happened. */
function codeText(failure: unknown): string | null {
  switch (refusalCode(failure)) {
    case 'not_found':
      return residenceMissing(namedHouse(rejectionText(failure)));
    case 'unavailable':
      return SERVICE_UNAVAILABLE;
    case 'forbidden':
      return 'No tiene permiso para realizar este registro.';
    default:
      return null;
  }
}

/**
 * The Spanish text of a month range's failed item: a house without a record by its code,
 * naming the item's house; anything else as a failure without a kind (a Spanish sentence
 * of the back end as it stands, else the dialog's own failure text).
 */
function itemText(item: BatchItemResult): string {
  if (item.code === 'not_found') return residenceMissing(item.houseId ?? '');
  return failureText(item.error);
}

const RESIDENCE_NOT_FOUND = 'residence not found';

/** The house a "residence not found" text names after it, or ''. */
function namedHouse(text: string): string {
  const trimmed = text.trim();
  if (!trimmed.toLowerCase().startsWith(RESIDENCE_NOT_FOUND)) return '';
  return trimmed.slice(RESIDENCE_NOT_FOUND.length).replace(/^[:\s]+/, '').trim();
}

function residenceMissing(house: string): string {
  return house ? `No se encontró la residencia ${house}.` : 'No se encontró la residencia.';
}

/**
 * The Spanish message of a refusal or failed attempt: by its code and field on the field
 * it is about; anything else (a failed attempt raised by the dialog itself included) in
 * the form's error box.
 */
export function refusalMessage(failure: unknown, form: RegistrationForm): RefusalMessage {
  const fields = RULES_BY_CODE[refusalCode(failure)]?.[refusalField(failure)]?.(form, rejectionText(failure));
  if (fields) return { fields, form: null };
  return { fields: {}, form: failureText(failure) };
}

/** The one text of a refusal message (for a notice). */
export function refusalText(message: RefusalMessage): string {
  return message.form ?? Object.values(message.fields)[0] ?? REGISTRATION_FAILURE;
}
