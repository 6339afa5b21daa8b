import { describe, expect, it } from 'vitest';
import { checkPasswordRules, isPasswordValid } from './passwordRules';
import { errorTextOr, userTextOr } from './errorText';
import { initialsOf, landingRouteFor } from './communities';

const POLICY =
  'La contraseña no cumple con los requisitos de seguridad. Debe tener al menos 8 caracteres, una mayúscula, una minúscula, un número y un carácter especial.';

describe('password rules', () => {
  it('an eight-character password without a special character fails only that rule', () => {
    const failing = checkPasswordRules('Abcdefg1').filter((r) => !r.passed).map((r) => r.key);
    expect(failing).toEqual(['special']);
    expect(isPasswordValid('Abcdefg1')).toBe(false);
    expect(isPasswordValid('Abcdefg1!')).toBe(true);
  });

  it.each(['(', ')', '_', '+', '-', '=', '[', ']', '{', '}', ';', "'", ':', '"', '\\', '|', ',', '.', '<', '>', '/', '?'])(
    '%s counts as a special character',
    (ch) => {
      expect(isPasswordValid(`Abcdefg1${ch}`)).toBe(true);
    },
  );

  it('keeps the rules in order with their Spanish labels', () => {
    expect(checkPasswordRules('').map((r) => r.label)).toEqual([
      'Al menos 8 caracteres',
      'Una letra mayúscula',
      'Una letra minúscula',
      'Un número',
      'Un carácter especial (!@#$%^&*)',
    ]);
  });
});

describe('errorTextOr', () => {
  it.each([
    [POLICY, POLICY],
    ['password change failed: InvalidPasswordException: x', 'FALLBACK'],
    ['abcd', 'FALLBACK'],
    ['cognito: empty challenge authentication result', 'FALLBACK'],
    ['Error: something', 'FALLBACK'],
    ['x'.repeat(201), 'FALLBACK'],
    ['forbidden', 'forbidden'],
    ['', 'FALLBACK'],
  ])('%s shows %s', (text, shown) => {
    expect(errorTextOr(text, 'FALLBACK')).toBe(shown);
  });

  it('reads the message of an error object', () => {
    expect(errorTextOr(new Error('unauthenticated'), 'F')).toBe('unauthenticated');
  });
});

describe('userTextOr', () => {
  it('shows only Spanish sentences written for the user', () => {
    const reset =
      'La contraseña se restableció, pero no se pudo enviar el correo con la contraseña temporal. Restablécela nuevamente para enviar una nueva: sqs: down';
    expect(userTextOr(reset, 'F')).toBe(reset);
    expect(userTextOr('staff not found', 'F')).toBe('F');
    expect(userTextOr('año', 'F')).toBe('F');
  });
});

describe('initialsOf and landingRouteFor', () => {
  it.each([
    ['Jardines del Norte', 'JD'],
    ['El Sol', 'S'],
    ['Al Di', 'AL'],
    ['  villa   real  ', 'VR'],
  ])('%s gives %s', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });

  it('lands on the community choice only with more than one community', () => {
    const community = { tenantId: 'a', tenantName: 'A', role: 'admin', status: 'active', isActive: true };
    const profile = { name: 'N', email: 'e', role: 'admin', status: 'active', tenantName: 'A' };
    expect(landingRouteFor({ ...profile, communities: [community, { ...community, tenantId: 'b' }] })).toBe(
      '/select-community',
    );
    expect(landingRouteFor({ ...profile, communities: [community] })).toBe('/dashboard');
    expect(landingRouteFor(null)).toBe('/dashboard');
  });
});
