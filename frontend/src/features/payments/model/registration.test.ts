import { describe, expect, it } from 'vitest';
import { refusal } from '../../../test/fakeBridge';
import {
  initialForm,
  monthsOfRange,
  rangeErrors,
  rangeNotices,
  refusalMessage,
  registrationCall,
  submitLabel,
  validate,
  withPazYSalvo,
  withRecordType,
  withScope,
  type RegistrationForm,
} from './registration';

const NOW = new Date(2025, 5, 10, 12, 0);

function form(patch: Partial<RegistrationForm> = {}): RegistrationForm {
  return { ...initialForm('payment', undefined, NOW), ...patch };
}

describe('the form', () => {
  it('defaults the payment date to the local day of the default month, also after 19:00 in Panama', () => {
    // 20:30 on 31 March in Panama is already 1 April in UTC.
    const evening = new Date(2025, 2, 31, 20, 30);
    expect(evening.toISOString().slice(0, 10)).toBe('2025-04-01');
    const f = initialForm('payment', 'A1', evening);
    expect(f.date).toBe('2025-03-31');
    expect(f.month).toBe('2025-03');
    expect(f.houses).toEqual(['A1']);
  });

  it('keeps only the first house when switching to a charge, and resets the other fields', () => {
    const f = withRecordType(form({ houses: ['B', 'A'], amount: '10', concept: 'x' }), 'charge', NOW);
    expect(f).toMatchObject({ recordType: 'charge', houses: ['B'], amount: '', concept: '' });
  });

  it('paz y salvo on sets the amount to 0; off empties the reason and keeps the 0', () => {
    const on = withPazYSalvo(form({ amount: '50' }), true);
    expect(on.amount).toBe('0');
    const off = withPazYSalvo({ ...on, reason: 'perdón' }, false);
    expect(off).toMatchObject({ amount: '0', reason: '', pazYSalvo: false });
    expect(validate({ ...off, houses: ['A'] }).amount).toBe('El monto debe ser mayor a cero');
  });

  it('changing the scope empties the range or resets amount and month', () => {
    expect(withScope(form({ fromMonth: '2025-01', toMonth: '2025-02' }), 'month-range', NOW)).toMatchObject({
      fromMonth: '',
      toMonth: '',
    });
    expect(withScope(form({ scope: 'month-range', amount: '5', month: '2020-01' }), 'single-month', NOW)).toMatchObject({
      amount: '',
      month: '2025-06',
    });
  });
});

describe('checks before sending', () => {
  it.each([
    ['charge without anything', { recordType: 'charge' as const }, {
      houses: 'Selecciona una residencia',
      concept: 'El concepto es obligatorio',
      amount: 'El monto es obligatorio',
    }],
    ['charge of zero', { recordType: 'charge' as const, houses: ['A'], concept: 'Ruido', amount: '0' }, {
      amount: 'El monto debe ser mayor a cero',
    }],
    ['payment without house or amount', {}, { houses: 'Selecciona al menos una residencia', amount: 'El monto es obligatorio' }],
    ['bad month', { houses: ['A'], amount: '5', month: '2025-13' }, { month: 'Formato de mes inválido (YYYY-MM)' }],
    ['empty month', { houses: ['A'], amount: '5', month: '' }, { month: 'El mes es obligatorio' }],
    ['condoned without reason', { houses: ['A'], pazYSalvo: true, amount: '0' }, { reason: 'El motivo es obligatorio' }],
    ['range without months', { houses: ['A'], scope: 'month-range' as const }, {
      fromMonth: 'Selecciona el mes inicial',
      toMonth: 'Selecciona el mes final',
    }],
    ['range malformed', { houses: ['A'], scope: 'month-range' as const, fromMonth: '2025-1', toMonth: 'x' }, {
      fromMonth: 'Formato inválido',
      toMonth: 'Formato inválido',
    }],
    ['range backwards', { houses: ['A'], scope: 'month-range' as const, fromMonth: '2025-05', toMonth: '2025-03' }, {
      fromMonth: 'El mes inicial debe ser anterior al final',
      toMonth: 'El mes final debe ser posterior al inicial',
    }],
    ['range of 25 months', { houses: ['A'], scope: 'month-range' as const, fromMonth: '2024-01', toMonth: '2026-01' }, {
      toMonth: 'El rango no puede superar 24 meses',
    }],
    ['range of 24 months', { houses: ['A'], scope: 'month-range' as const, fromMonth: '2024-01', toMonth: '2025-12' }, {}],
  ])('%s', (_name, patch, expected) => {
    expect(validate(form(patch))).toEqual(expected);
  });
});

describe('a range as soon as both months are chosen', () => {
  const range = (fromMonth: string, toMonth: string) => form({ houses: ['A'], scope: 'month-range', fromMonth, toMonth });
  it.each([
    ['backwards', range('2025-03', '2025-02'), {
      fromMonth: 'El mes inicial debe ser anterior al final',
      toMonth: 'El mes final debe ser posterior al inicial',
    }],
    ['backwards across a year', range('2026-01', '2025-12'), {
      fromMonth: 'El mes inicial debe ser anterior al final',
      toMonth: 'El mes final debe ser posterior al inicial',
    }],
    ['one month', range('2025-02', '2025-02'), {}],
    ['24 months', range('2024-01', '2025-12'), {}],
    ['25 months', range('2024-01', '2026-01'), { toMonth: 'El rango no puede superar 24 meses' }],
    ['one month missing', range('2025-03', ''), {}],
    ['a single month scope', form({ houses: ['A'], fromMonth: '2025-03', toMonth: '2025-02' }), {}],
  ])('%s', (_name, f, errors) => {
    expect(rangeErrors(f)).toEqual(errors);
  });
});

describe('a month range answer with nothing registered', () => {
  it.each([
    ['an item of a house without record', { succeeded: 0, failed: 3, items: [{ index: 0, houseId: 'A12', error: 'residence not found: A12', code: 'not_found' as const }] }, 'No se encontró la residencia A12.'],
    ['an item not found, told by its code whatever its text', { succeeded: 0, failed: 1, items: [{ index: 0, houseId: 'B3', error: 'lookup: no record', code: 'not_found' as const }] }, 'No se encontró la residencia B3.'],
    ['an item whose text names a missing house, of another code', { succeeded: 0, failed: 1, items: [{ index: 0, houseId: 'A12', error: 'residence not found: A12', code: 'internal' as const }] }, 'No se pudo completar el registro.'],
    ['an item refused in a Spanish sentence', { succeeded: 0, failed: 1, items: [{ index: 0, houseId: 'M2', error: 'El monto supera el máximo permitido de B/. 1,000,000,000.00', code: 'validation' as const }] }, 'El monto supera el máximo permitido de B/. 1,000,000,000.00'],
    ['an item of the store out of reach', { succeeded: 0, failed: 2, items: [{ index: 1, houseId: 'A1', error: 'payment create failed: operation error DynamoDB: PutItem, exceeded maximum number of attempts, 3: https request failed: Couldn\'t connect to server', code: 'internal' as const }] }, 'No se pudo completar el registro.'],
    ['no item text', { succeeded: 0, failed: 2, items: [] }, '2 pagos fallaron.'],
  ])('%s', (_name, answer, text) => {
    let thrown: unknown = null;
    try {
      rangeNotices({ total: 3, skipped: 0, ...answer }, '2025-01', '2025-03');
    } catch (failure) {
      thrown = failure;
    }
    expect(refusalMessage(thrown, form({ scope: 'month-range' }))).toEqual({ fields: {}, form: text });
  });
});

describe('the submit button', () => {
  it.each([
    [{ recordType: 'charge' as const, houses: ['A'] }, false, 'Registrar'],
    [{ houses: ['A'] }, true, 'Guardando…'],
    [{ houses: ['A'] }, false, 'Guardar'],
    [{ houses: ['A', 'B', 'C'] }, false, 'Registrar 3 pagos'],
    [{ houses: ['A'], pazYSalvo: true }, false, 'Saldar mes'],
    [{ houses: ['A', 'B'], pazYSalvo: true }, false, 'Saldar 2 mes(es)'],
    [{ houses: ['A'], pazYSalvo: true, scope: 'month-range' as const }, false, 'Saldar rango de meses'],
    [{ houses: ['A'], scope: 'month-range' as const, fromMonth: '2024-11' }, false, 'Registrar'],
    [{ houses: ['A'], scope: 'month-range' as const, fromMonth: '2024-11', toMonth: '2025-02' }, false, 'Registrar 4 cuotas'],
    [{ houses: ['A'], scope: 'month-range' as const, fromMonth: '2025-02', toMonth: '2025-02' }, false, 'Registrar 1 cuota'],
    [{ houses: ['A'], scope: 'month-range' as const, fromMonth: '2025-03', toMonth: '2025-02' }, false, 'Registrar'],
    [{ houses: ['A', 'B'], scope: 'month-range' as const, fromMonth: '2025-06', toMonth: '2025-02' }, false, 'Registrar'],
  ])('%o (submitting %s) reads %s', (patch, submitting, label) => {
    expect(submitLabel(form(patch), submitting)).toBe(label);
  });
});

describe('the bound call of each choice', () => {
  it("the dialog's submission key goes with a single payment and a charge, and with no other call", () => {
    const key = '0123456789abcdef0123456789abcdef';
    expect(registrationCall(form({ houses: ['A'], amount: '5' }), key).request).toMatchObject({ submissionKey: key });
    expect(
      registrationCall(form({ recordType: 'charge', houses: ['A'], amount: '5', concept: 'Ruido' }), key).request,
    ).toMatchObject({ submissionKey: key });
    // Calls whose records are keyed by their months, or that start a run, carry none.
    const others = [
      form({ houses: ['A'], pazYSalvo: true, reason: 'r' }),
      form({ houses: ['A', 'B'], amount: '5' }),
      form({ houses: ['A'], scope: 'month-range', fromMonth: '2025-01', toMonth: '2025-02' }),
      form({ houses: ['A'], scope: 'month-range', fromMonth: '2025-01', toMonth: '2025-02', pazYSalvo: true, reason: 'r' }),
    ];
    for (const other of others) expect(registrationCall(other, key).request).not.toHaveProperty('submissionKey');
    // Without a key nothing is added.
    expect(registrationCall(form({ houses: ['A'], amount: '5' })).request).not.toHaveProperty('submissionKey');
  });

  it('several houses, one month: one entry per house in selection order, the same cents', () => {
    expect(registrationCall(form({ houses: ['B', 'A'], amount: '50.00' }))).toEqual({
      kind: 'bulk-payments',
      request: {
        payments: [
          { houseId: 'B', amountCents: 5000, monthPaid: '2025-06' },
          { houseId: 'A', amountCents: 5000, monthPaid: '2025-06' },
        ],
      },
    });
  });

  it('a month range carries only the houses and the two months', () => {
    expect(
      registrationCall(form({ houses: ['A'], scope: 'month-range', fromMonth: '2024-11', toMonth: '2025-02', amount: '9' })),
    ).toEqual({ kind: 'range', request: { residences: ['A'], fromMonth: '2024-11', toMonth: '2025-02' } });
  });

  it('a condoned range settles every month of the range for each house', () => {
    const call = registrationCall(
      form({ houses: ['A', 'B'], scope: 'month-range', fromMonth: '2024-11', toMonth: '2025-02', pazYSalvo: true, reason: 'acuerdo' }),
    );
    const months = ['2024-11', '2024-12', '2025-01', '2025-02'];
    expect(call).toEqual({
      kind: 'bulk-settle',
      request: { residences: [{ houseId: 'A', months }, { houseId: 'B', months }], description: 'acuerdo' },
    });
    expect(monthsOfRange('2025-03', '2025-03')).toEqual(['2025-03']);
  });

  it('one house: payment with its date in cents, or a settled month; a charge trims its concept', () => {
    expect(registrationCall(form({ houses: ['A'], amount: '1,012.35', date: '2025-06-01' }))).toEqual({
      kind: 'payment',
      request: { houseId: 'A', amountCents: 101235, monthPaid: '2025-06', dateLogged: '2025-06-01' },
    });
    expect(registrationCall(form({ houses: ['A'], pazYSalvo: true, reason: ' r ' }))).toEqual({
      kind: 'settle',
      request: { houseId: 'A', monthPaid: '2025-06', description: ' r ' },
    });
    expect(registrationCall(form({ recordType: 'charge', houses: ['A'], amount: '5', concept: ' Ruido ', date: '' }))).toEqual({
      kind: 'charge',
      request: { houseId: 'A', amountCents: 500, concept: 'Ruido' },
    });
  });
});

const LIMIT = 'El monto supera el máximo permitido de B/. 1,000,000,000.00';
const CONCEPT_SIZE = 'El campo «Concepto» supera el tamaño máximo de 10 KB.';
const REASON_SIZE = 'El campo «Motivo» supera el tamaño máximo de 10 KB.';
const DESCRIPTION_SIZE = 'El campo «Descripción» supera el tamaño máximo de 10 KB.';

describe('refusals', () => {
  const single = form({ houses: ['A'], amount: '5' });
  const range = form({ houses: ['A'], scope: 'month-range', fromMonth: '2025-01', toMonth: '2025-02' });
  const month = 'Este mes ya tiene un pago registrado';
  const monthFormat = 'Formato de mes inválido (YYYY-MM)';
  it.each([
    ['a registered month', refusal('conflict', 'month already has a registered payment', 'monthPaid'), single, { month }, null],
    ['a registered month in a range', refusal('conflict', 'month already has a registered payment', 'monthPaid'), range, { fromMonth: month }, null],
    ['a conflict of the store, without a field, on a payment', refusal('conflict', 'dynamodb: conflict: payment already exists'), single, { month }, null],
    ['a conflict of the store, without a field, on a range', refusal('conflict', 'dynamodb: conflict: payment already exists'), range, { fromMonth: month }, null],
    ['a conflict without a field on a charge', refusal('conflict', 'dynamodb: conflict: charge already exists'), form({ recordType: 'charge' }), {}, 'No se pudo completar el registro.'],
    ['a malformed month', refusal('validation', 'month paid must be in YYYY-MM format', 'monthPaid'), single, { month: monthFormat }, null],
    ['months out of order', refusal('validation', 'fromMonth must be before or equal to toMonth', 'fromMonth'), range, { fromMonth: monthFormat }, null],
    ['a range too long', refusal('validation', 'month range cannot exceed 24 months', 'toMonth'), range, { fromMonth: monthFormat }, null],
    ['no amount', refusal('validation', 'payment amount must be greater than zero', 'amountCents'), single, { amount: 'El monto debe ser mayor a cero' }, null],
    ['an amount of the wrong type', refusal('validation', 'cannot decode field "amountCents": expected whole number, got text', 'amountCents'), single, { amount: 'El monto debe ser mayor a cero' }, null],
    ['no house', refusal('validation', 'house id cannot be empty', 'houseId'), single, { houses: 'La residencia no es válida' }, null],
    ['no concept', refusal('validation', 'charge concept cannot be empty', 'concept'), form({ recordType: 'charge' }), { concept: 'El concepto es obligatorio' }, null],
    ['a concept outside a charge', refusal('validation', 'charge concept cannot be empty', 'concept'), single, {}, 'No se pudo completar el registro.'],
    ['no reason', refusal('validation', 'description is required for settled payments', 'description'), form({ pazYSalvo: true }), { reason: 'El motivo es obligatorio' }, null],
    ['an unnamed field', refusal('validation', 'cannot decode request: expected an object, got array'), single, {}, 'No se pudo completar el registro.'],
    ['a text naming a month, without a code', 'month already has a registered payment', single, {}, 'No se pudo completar el registro.'],
    ['a house-not-found text without a code', 'residence not found: A12', range, {}, 'No se pudo completar el registro.'],
    ['residence not found', refusal('not_found', 'residence not found: A12'), range, {}, 'No se encontró la residencia A12.'],
    ['the service out of reach', refusal('unavailable', 'payment create failed: operation error DynamoDB: PutItem, exceeded maximum number of attempts, 3'), single, {}, 'El servicio no está disponible en este momento. Intente nuevamente.'],
    ['an SDK text without a code', 'payment create failed: operation error DynamoDB: PutItem, exceeded maximum number of attempts, 3: https request failed', range, {}, 'No se pudo completar el registro.'],
    ['a Spanish sentence of the back end', refusal('internal', 'El pago se registró, pero no se pudo enviar el recibo.'), single, {}, 'El pago se registró, pero no se pudo enviar el recibo.'],
    ['a store text', refusal('internal', 'dynamodb: operation error PutItem: RequestID 1234'), single, {}, 'No se pudo completar el registro.'],
    ['the amount bound', refusal('validation', LIMIT, 'amountCents'), single, { amount: LIMIT }, null],
    ['the amount bound on a charge', refusal('validation', LIMIT, 'amountCents'), form({ recordType: 'charge' }), { amount: LIMIT }, null],
    ['the amount bound without its code', LIMIT, single, {}, LIMIT],
    ['a concept too large', refusal('validation', CONCEPT_SIZE, 'concept'), form({ recordType: 'charge' }), { concept: CONCEPT_SIZE }, null],
    ['a reason too large', refusal('validation', REASON_SIZE, 'description'), form({ pazYSalvo: true }), { reason: REASON_SIZE }, null],
    ['another text too large', refusal('validation', DESCRIPTION_SIZE, 'description'), single, {}, DESCRIPTION_SIZE],
  ])('%s', (_name, failure, f, fields, formError) => {
    expect(refusalMessage(failure, f)).toEqual({ fields, form: formError });
  });
});
