// The authenticator-app MFA of the signed-in user: the key URI its QR code encodes, the
// wording of a failed code check, and the enrolment's state as one reducer (the secret the
// back end gave, the code as typed, the dialog and what is under way).

import { userTextOr } from '../../../lib/errorText';
import { refusalCode } from '../../../lib/refusal';

/** The TOTP key URI that the QR code encodes. */
export function totpURI(email: string, secret: string): string {
  return `otpauth://totp/Tolvia:${encodeURIComponent(email)}?secret=${secret}&issuer=Tolvia`;
}

/**
 * What a failed code check says under the code: the user pool's English account of a wrong
 * code never shows; a check that could not reach the program says so, since the code may be
 * right.
 */
export function verifyFailureText(failure: unknown): string {
  if (refusalCode(failure) === 'unavailable') return 'No se pudo verificar el código: sin conexión. Intenta de nuevo.';
  return userTextOr(failure, 'Código inválido. Intenta de nuevo.');
}

/** Digits only, at most six of them. */
function sixDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

export interface Enrolment {
  /** The secret of the enrolment under way, once the back end has given it. */
  secret: string | null;
  /** The code as kept: digits only, at most six. */
  code: string;
  /** Why the last code check failed. */
  error: string | null;
  dialogOpen: boolean;
  /** The back end is asked for a secret. */
  associating: boolean;
  /** A code is being checked. */
  verifying: boolean;
  /** The QR code could not be drawn: only the key is shown. */
  qrFailed: boolean;
}

export const NO_ENROLMENT: Enrolment = {
  secret: null,
  code: '',
  error: null,
  dialogOpen: false,
  associating: false,
  verifying: false,
  qrFailed: false,
};

export type EnrolmentAction =
  | { type: 'associating' }
  | { type: 'associated'; secret: string }
  | { type: 'associateFailed' }
  | { type: 'typed'; text: string }
  | { type: 'verifying' }
  | { type: 'verified' }
  | { type: 'verifyFailed'; text: string }
  | { type: 'dialog'; open: boolean }
  | { type: 'dismissed' }
  | { type: 'qrFailed' }
  | { type: 'errorCleared' };

/** What an enrolment left behind is forgotten: its secret, code, error and drawing. */
const FORGOTTEN = { secret: null, code: '', error: null, qrFailed: false } as const;

export function enrolmentReducer(state: Enrolment, action: EnrolmentAction): Enrolment {
  switch (action.type) {
    case 'associating':
      return { ...state, ...FORGOTTEN, associating: true };
    case 'associated':
      return { ...state, secret: action.secret, dialogOpen: true, associating: false };
    case 'associateFailed':
      return { ...state, associating: false };
    case 'typed':
      return { ...state, code: sixDigits(action.text) };
    case 'verifying':
      return { ...state, verifying: true, error: null };
    case 'verified':
      return { ...state, verifying: false, dialogOpen: false, secret: null, code: '' };
    case 'verifyFailed':
      return { ...state, verifying: false, error: action.text };
    case 'dialog':
      return { ...state, dialogOpen: action.open };
    case 'dismissed':
      return { ...state, ...FORGOTTEN };
    case 'qrFailed':
      return { ...state, qrFailed: true };
    case 'errorCleared':
      return { ...state, error: null };
  }
}

/** A code can be checked: six digits for a secret given, no check under way. */
export function canVerify(state: Enrolment): boolean {
  return state.code.length === 6 && !!state.secret && !state.verifying;
}
