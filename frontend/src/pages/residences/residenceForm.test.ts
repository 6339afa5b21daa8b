import { describe, expect, it } from 'vitest';
import { EMPTY_FORM, saveFailure, toCents, validateResidenceForm } from './residenceForm';

describe('residence form checks', () => {
  it('requires house (when creating), owner and e-mail, and refuses a negative fee', () => {
    expect(validateResidenceForm({ ...EMPTY_FORM, houseID: '  ', ownerName: ' ', contactEmail: '', monthlyFee: -1 }, true)).toEqual({
      houseID: 'La casa es obligatoria',
      ownerName: 'El nombre del propietario es obligatorio',
      contactEmail: 'El correo es obligatorio',
      monthlyFee: 'La cuota mensual no puede ser negativa',
    });
    expect(validateResidenceForm({ ...EMPTY_FORM, ownerName: 'Ana', contactEmail: 'a@b.pa' }, false)).toEqual({});
    // A fee of 0 passes here; the back end refuses it.
    expect(validateResidenceForm({ houseID: 'A1', ownerName: 'Ana', contactEmail: 'a@b.pa', phone: '', monthlyFee: 0 }, true)).toEqual({});
  });

  it('turns a refused save into the first matching field message, else the text itself', () => {
    const cases: Array<[string, boolean, ReturnType<typeof saveFailure>]> = [
      ['house id cannot be empty', true, { field: 'houseID', message: 'La casa es obligatoria' }],
      ['house id cannot be empty', false, { general: 'house id cannot be empty' }],
      ['owner name cannot be empty', true, { field: 'ownerName', message: 'El nombre del propietario es obligatorio' }],
      ['invalid email format', false, { field: 'contactEmail', message: 'Formato de correo inválido' }],
      ['Email Exceeds maximum length of 254 characters', true, { field: 'contactEmail', message: 'Formato de correo inválido' }],
      ['phone number must have at least 7 digits', true, { field: 'phone', message: 'El teléfono debe tener entre 7 y 15 dígitos' }],
      ['monthly fee must be greater than zero', true, { field: 'monthlyFee', message: 'La cuota mensual debe ser mayor a cero' }],
      [
        'dynamodb: conflict: residence already exists',
        true,
        { general: 'No se pudo guardar la residencia.' },
      ],
      ['residence not found', false, { general: 'residence not found' }],
    ];
    for (const [text, creating, want] of cases) expect(saveFailure(text, creating), text).toEqual(want);
    expect(saveFailure(new Error('invalid email format'), true)).toEqual({
      field: 'contactEmail',
      message: 'Formato de correo inválido',
    });
  });

  it('sends the fee in whole cents', () => {
    expect(toCents(19.99)).toBe(1999);
    expect(toCents(50)).toBe(5000);
  });
});
