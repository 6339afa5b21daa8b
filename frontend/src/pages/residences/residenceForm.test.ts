import { describe, expect, it } from 'vitest';
import { EMPTY_FORM, feeCents, saveFailure, validateResidenceForm } from './residenceForm';
import { refusal } from '../../test/fakeBridge';

describe('residence form checks', () => {
  it('requires house (when creating), owner and e-mail, and refuses a negative fee', () => {
    expect(validateResidenceForm({ ...EMPTY_FORM, houseId: '  ', ownerName: ' ', contactEmail: '', monthlyFee: '-1' }, true)).toEqual({
      houseId: 'La casa es obligatoria',
      ownerName: 'El nombre del propietario es obligatorio',
      contactEmail: 'El correo es obligatorio',
      monthlyFee: 'La cuota mensual no puede ser negativa',
    });
    expect(validateResidenceForm({ ...EMPTY_FORM, ownerName: 'Ana', contactEmail: 'a@b.pa', monthlyFee: '25' }, false)).toEqual({});
    // A fee of 0 passes here; the back end refuses it.
    expect(validateResidenceForm({ houseId: 'A1', ownerName: 'Ana', contactEmail: 'a@b.pa', phone: '', monthlyFee: '0' }, true)).toEqual({});
  });

  it.each([
    ['', 'La cuota mensual es obligatoria'],
    ['-5', 'La cuota mensual no puede ser negativa'],
    ['1e9', 'Ingresa una cuota mensual válida, por ejemplo 1,250.50.'],
    ['12,50', 'Ingresa una cuota mensual válida, por ejemplo 1,250.50.'],
    ['10.055', 'Usa como máximo dos decimales.'],
    ['1,000,000,000.01', 'El monto supera el máximo permitido de B/. 1,000,000,000.00'],
    ['1,250.50', undefined],
  ])('a typed fee of "%s" gives %s', (monthlyFee, message) => {
    const values = { houseId: 'A1', ownerName: 'Ana', contactEmail: 'a@b.pa', phone: '', monthlyFee };
    expect(validateResidenceForm(values, true).monthlyFee).toBe(message);
  });

  it('turns a validation refusal into its field message, a stored house into the house’s, else a Spanish text', () => {
    const cases: Array<[string, unknown, boolean, ReturnType<typeof saveFailure>]> = [
      ['no house', refusal('validation', 'house id cannot be empty', 'houseId'), true, { field: 'houseId', message: 'La casa es obligatoria' }],
      ['no house on update', refusal('validation', 'house id cannot be empty', 'houseId'), false, { general: 'No se pudo guardar la residencia.' }],
      ['no owner', refusal('validation', 'owner name cannot be empty', 'ownerName'), true, { field: 'ownerName', message: 'El nombre del propietario es obligatorio' }],
      ['a malformed e-mail', refusal('validation', 'invalid email format', 'email'), false, { field: 'contactEmail', message: 'Formato de correo inválido' }],
      ['a long e-mail', refusal('validation', 'email exceeds maximum length of 254 characters', 'email'), true, { field: 'contactEmail', message: 'Formato de correo inválido' }],
      ['an e-mail of the wrong type', refusal('validation', 'cannot decode field "contactEmail": expected text, got number', 'contactEmail'), true, { field: 'contactEmail', message: 'Formato de correo inválido' }],
      ['a short phone', refusal('validation', 'phone number must have at least 7 digits', 'phone'), true, { field: 'phone', message: 'El teléfono debe tener entre 7 y 15 dígitos' }],
      ['no fee', refusal('validation', 'monthly fee must be greater than zero', 'monthlyFee'), true, { field: 'monthlyFee', message: 'La cuota mensual debe ser mayor a cero' }],
      ['a fee above the bound', refusal('validation', 'El monto supera el máximo permitido de B/. 1,000,000,000.00', 'monthlyFee'), false, { field: 'monthlyFee', message: 'El monto supera el máximo permitido de B/. 1,000,000,000.00' }],
      ['a field of no form field', refusal('validation', 'tenant id cannot be empty', 'tenantId'), true, { general: 'No se pudo guardar la residencia.' }],
      ['a stored house', refusal('conflict', 'dynamodb: conflict: residence already exists'), true, { field: 'houseId', message: 'Ya existe una residencia con esta casa.' }],
      ['a stored house, the field named', refusal('conflict', 'dynamodb: conflict: residence already exists', 'houseId'), true, { field: 'houseId', message: 'Ya existe una residencia con esta casa.' }],
      ['a conflict on update', refusal('conflict', 'dynamodb: conflict: residence already exists'), false, { general: 'No se pudo guardar la residencia.' }],
      ['not found', refusal('not_found', 'residence not found'), false, { general: 'La residencia ya no existe: puede que otra persona la haya eliminado.' }],
      ['a text without a code', 'invalid email format', true, { general: 'No se pudo guardar la residencia.' }],
      ['an error of the interface', new Error('invalid email format'), true, { general: 'No se pudo guardar la residencia.' }],
      ['an outage', refusal('unavailable', 'bridge: HTTP 502'), true, { general: 'No se pudo guardar la residencia.' }],
      ['a Spanish sentence of the back end', refusal('internal', 'La comunidad está en mantenimiento, intenta más tarde.'), true, { general: 'La comunidad está en mantenimiento, intenta más tarde.' }],
    ];
    for (const [name, reason, creating, want] of cases) expect(saveFailure(reason, creating), name).toEqual(want);
  });

  it('sends the fee in whole cents', () => {
    const fee = (monthlyFee: string) => feeCents({ ...EMPTY_FORM, monthlyFee });
    expect(fee('19.99')).toBe(1999);
    expect(fee('50')).toBe(5000);
    expect(fee('1,250.50')).toBe(125050);
    expect(fee('10.05')).toBe(1005);
  });
});
