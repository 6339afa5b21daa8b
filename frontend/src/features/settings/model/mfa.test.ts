import { describe, expect, it } from 'vitest';
import { refusal, refusedBecause } from '../../../test/fakeBridge';
import { canVerify, enrolmentReducer, NO_ENROLMENT, verifyFailureText, type Enrolment, type EnrolmentAction } from './mfa';

describe('MFA code check', () => {
  it.each([
    ['a wrong code', refusedBecause('validation', 'MFA verification failed: cognito verify software token: api error CodeMismatchException: Invalid code received for user', 'code_refused', 'code'), 'Código inválido. Intenta de nuevo.'],
    ['an empty refusal', '', 'Código inválido. Intenta de nuevo.'],
    ['no connection', refusal('unavailable', 'Failed to fetch'), 'No se pudo verificar el código: sin conexión. Intenta de nuevo.'],
  ])('a code check refused for %s says so in Spanish', (_name, failure, text) => {
    expect(verifyFailureText(failure)).toBe(text);
  });
});

const after = (actions: EnrolmentAction[], from: Enrolment = NO_ENROLMENT) => actions.reduce(enrolmentReducer, from);

describe('MFA enrolment', () => {
  const failed = after([
    { type: 'associating' },
    { type: 'associated', secret: 'S1' },
    { type: 'qrFailed' },
    { type: 'typed', text: '12a3456789' },
    { type: 'verifying' },
    { type: 'verifyFailed', text: 'Código inválido. Intenta de nuevo.' },
  ]);

  it('keeps six digits of the code, and checks it only with a secret and no check under way', () => {
    expect(failed).toMatchObject({ secret: 'S1', code: '123456', qrFailed: true, verifying: false, dialogOpen: true });
    expect(canVerify(failed)).toBe(true);
    expect(canVerify(after([{ type: 'verifying' }], failed))).toBe(false);
    expect(canVerify(after([{ type: 'typed', text: '12345' }], failed))).toBe(false);
    expect(canVerify({ ...failed, secret: null })).toBe(false);
  });

  it.each<[string, EnrolmentAction[], Partial<Enrolment>]>([
    ['"Cancelar" closes the dialog and keeps the enrolment', [{ type: 'dialog', open: false }], { dialogOpen: false, secret: 'S1', code: '123456', qrFailed: true }],
    ['a close by the dialog’s own controls forgets it', [{ type: 'dialog', open: false }, { type: 'dismissed' }], { dialogOpen: false, secret: null, code: '', error: null, qrFailed: false }],
    ['a new activation forgets the last one', [{ type: 'associating' }], { associating: true, secret: null, code: '', error: null, qrFailed: false }],
    ['a check that succeeds closes the dialog', [{ type: 'verifying' }, { type: 'verified' }], { dialogOpen: false, secret: null, code: '', verifying: false }],
  ])('%s', (_name, actions, expected) => {
    expect(after(actions, failed)).toMatchObject(expected);
  });
});
