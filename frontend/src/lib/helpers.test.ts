import { describe, expect, it } from 'vitest';
import { checkPasswordRules, isPasswordValid } from './passwordRules';
import {
  errorMessageOr,
  errorTextOr,
  MFA_CODE_REFUSED,
  SIGN_IN_NO_COMMUNITY,
  SIGN_IN_REFUSED,
  SIGN_IN_THROTTLED,
  signInCardText,
  SIGN_IN_NO_CREDENTIALS,
  storeTextOr,
  userTextOr,
} from './errorText';
import { initialsOf, landingRouteFor } from './communities';
import {
  SESSION_CLOCK,
  SESSION_ENDED,
  SESSION_EXPIRED,
  SESSION_FORBIDDEN,
  SESSION_REPLACED,
  SESSION_ROLE,
  SESSION_SIGNED_OUT,
  SESSION_WITHDRAWN,
  sessionEndText,
  type SessionEnd,
} from './sessionEnd';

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

describe('store and SDK texts never reach the user', () => {
  const STORE_TEXTS = [
    'dynamodb: conflict: invitation is already pending or accepted',
    'staff list failed: operation error DynamoDB: Query, https response error StatusCode: 400, RequestID: ABC',
    'payment create failed: RequestID: 12, api error',
    'StatusCode: 500',
    'error al obtener pagos de A1: context deadline exceeded',
    'error al obtener residencias: context canceled',
    'payment create failed: https request failed: Couldn\'t connect to server',
  ];
  it.each(STORE_TEXTS)('%s gives the fallback everywhere', (text) => {
    expect(errorTextOr(text, 'F')).toBe('F');
    expect(userTextOr(text, 'F')).toBe('F');
    expect(storeTextOr(text, 'F')).toBe('F');
    expect(errorMessageOr(new Error(text), 'F')).toBe('F');
  });

  it('a Spanish sentence keeps its Spanish part, without the cause it ends in', () => {
    const sentence = 'La contraseña se restableció, pero no se pudo enviar el correo con la contraseña temporal';
    const text = `${sentence}: operation error SQS: SendMessage, StatusCode: 500, RequestID: x`;
    expect(errorTextOr(text, 'F')).toBe(sentence);
    expect(userTextOr(text, 'F')).toBe(sentence);
    expect(storeTextOr(text, 'F')).toBe(sentence);
  });

  it('other refusals keep their own text where a page shows it', () => {
    expect(storeTextOr('residence already exists', 'F')).toBe('residence already exists');
    expect(storeTextOr('', 'F')).toBe('F');
    expect(errorMessageOr(new Error('No se pudo leer el archivo.'), 'F')).toBe('No se pudo leer el archivo.');
  });
});

describe('signInCardText', () => {
  // Without a kind only a Spanish sentence shows: no English text is worded by its words.
  it.each([
    ['too many login attempts', 'F'],
    ['MFA verification failed: cognito MFA challenge failed: CodeMismatchException: MFA Code Mismatch', 'F'],
    ['login failed: operation error Cognito Identity Provider: InitiateAuth, StatusCode: 500', 'F'],
    ['login failed: could not obtain AWS credentials — check your internet connection: timeout', 'F'],
    ['cognito: empty authentication result', 'F'],
    [POLICY, POLICY],
  ])('%s shows %s', (error, shown) => {
    expect(signInCardText(error, 'F')).toBe(shown);
  });

  // The refusal's kind decides, whatever its text says.
  it.each<[string, SessionEnd, string]>([
    ['too many login attempts', { code: 'unavailable', reason: 'throttled' }, SIGN_IN_THROTTLED],
    [
      'MFA verification failed: cognito MFA challenge failed: CodeMismatchException: MFA Code Mismatch',
      { code: 'validation', reason: 'code_refused' },
      MFA_CODE_REFUSED,
    ],
    [
      'MFA verification failed: cognito MFA challenge failed: ExpiredCodeException: Code expired',
      { code: 'validation', reason: 'code_refused' },
      MFA_CODE_REFUSED,
    ],
    [
      'login failed: could not obtain AWS credentials — check your internet connection: timeout',
      { code: 'unavailable', reason: 'keys_unavailable' },
      SIGN_IN_NO_CREDENTIALS,
    ],
    ['forbidden', { code: 'forbidden', reason: 'keys_unavailable' }, SIGN_IN_NO_CREDENTIALS],
    ['unauthenticated', { code: 'unauthenticated', reason: 'credentials' }, SIGN_IN_REFUSED],
    ['sign-in refused: clock', { code: 'unauthenticated', reason: 'clock' }, SESSION_CLOCK],
    ['unauthenticated', { code: 'unauthenticated', reason: 'clock' }, SESSION_CLOCK],
    ['unauthenticated', { code: 'unauthenticated', reason: 'expired' }, SESSION_EXPIRED],
    ['forbidden', { code: 'forbidden', reason: '' }, SIGN_IN_NO_COMMUNITY],
    ['forbidden', { code: 'forbidden', reason: 'withdrawn' }, SESSION_WITHDRAWN],
    ['unauthenticated', { code: 'unauthenticated', reason: '' }, 'F'],
    ['No se inició una sesión de cambio de contraseña', { code: 'unauthenticated', reason: '' }, 'No se inició una sesión de cambio de contraseña'],
  ])('%s of kind %o shows %s', (error, kind, shown) => {
    expect(signInCardText(error, 'F', kind)).toBe(shown);
  });

  it('shows nothing without an error', () => {
    expect(signInCardText(null, 'F')).toBeNull();
  });
});

describe('sessionEndText', () => {
  it.each<[SessionEnd, string]>([
    [{ code: 'unauthenticated', reason: 'credentials' }, SIGN_IN_REFUSED],
    [{ code: 'unauthenticated', reason: 'expired' }, SESSION_EXPIRED],
    [{ code: 'unauthenticated', reason: 'clock' }, SESSION_CLOCK],
    [{ code: 'unauthenticated', reason: 'replaced' }, SESSION_REPLACED],
    [{ code: 'unauthenticated', reason: 'signed_out' }, SESSION_SIGNED_OUT],
    [{ code: 'forbidden', reason: 'withdrawn' }, SESSION_WITHDRAWN],
    [{ code: 'forbidden', reason: 'role' }, SESSION_ROLE],
    [{ code: 'unauthenticated', reason: '' }, SESSION_ENDED],
    [{ code: 'forbidden', reason: '' }, SESSION_FORBIDDEN],
    [{ code: 'unauthenticated', reason: 'toString' }, SESSION_ENDED],
  ])('%o reads %s', (end, text) => {
    expect(sessionEndText(end)).toBe(text);
  });
});
