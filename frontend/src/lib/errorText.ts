// Deciding whether a failure's text is fit to show to the user. Every page goes through
// these functions, so a text of the store or of the cloud SDK ("dynamodb: …",
// "operation error …", "RequestID …", "StatusCode …") never reaches the screen: the
// page's own Spanish text for the action shows instead.

import { refusalCode } from './refusal';
import { rejectionText } from './signOut';
import { hasReason, sessionEndText, SIGN_IN_REFUSED, type SessionEnd } from './sessionEnd';

export { SIGN_IN_REFUSED };

const SPANISH_LETTERS = /[áéíóúñ]/;
/**
 * Texts of the store and of the cloud services' SDK, and the transport's account of a
 * call that never got its answer (a deadline, a cancel, a refused connection).
 */
const STORE_MARKERS = [
  'dynamodb:',
  'operation error',
  'RequestID',
  'StatusCode',
  'context deadline exceeded',
  'context canceled',
  'https request failed',
  "Couldn't connect",
];
const INTERNAL_MARKERS = [
  ...STORE_MARKERS,
  'cognito:',
  'operation error',
  'InvalidPasswordException',
  'password change failed',
  'fmt.',
  'error:',
  'Error:',
];

function failureText(failure: unknown, fallback: string): string {
  const text = rejectionText(failure);
  return text === '' ? fallback : text;
}

/** True for a sentence written for the user: Spanish letters and more than 10 characters. */
function isSpanishSentence(text: string): boolean {
  return SPANISH_LETTERS.test(text) && [...text].length > 10;
}

function firstStoreMarker(text: string): number {
  const found = STORE_MARKERS.map((marker) => text.indexOf(marker)).filter((at) => at >= 0);
  return found.length === 0 ? -1 : Math.min(...found);
}

/**
 * A Spanish sentence of the back end that ends in the store's or the SDK's account of the
 * cause ("…, pero no se pudo enviar el correo: operation error SQS …") keeps its Spanish
 * part; a text that is nothing but such an account gives null.
 */
function withoutStoreCause(text: string): string | null {
  const at = firstStoreMarker(text);
  if (at < 0) return text;
  const head = text.slice(0, at).replace(/[\s:—-]+$/u, '');
  return isSpanishSentence(head) ? head : null;
}

/**
 * The failure's own text for pages that show it (the back end's refusals are English or
 * Spanish texts meant to be read), except the store's and the SDK's wording: a text that
 * is only that gives the fallback, a Spanish sentence ending in it keeps its Spanish part.
 */
export function storeTextOr(failure: unknown, fallback: string): string {
  return withoutStoreCause(failureText(failure, fallback)) ?? fallback;
}

/**
 * The failure's text when it is fit to show, else the fallback: a Spanish sentence is
 * shown (without any store or SDK account of the cause it ends in); internal texts
 * (store, SDK, user-pool and library messages, too long or too short texts) give way to
 * the fallback.
 */
export function errorTextOr(failure: unknown, fallback: string): string {
  const raw = failureText(failure, fallback);
  const text = withoutStoreCause(raw);
  if (text === null) return fallback;
  if (isSpanishSentence(text)) return text;
  const length = [...text].length;
  if (INTERNAL_MARKERS.some((marker) => text.includes(marker)) || length > 200 || length < 5) {
    return fallback;
  }
  return text;
}

/**
 * The failure's text only when it is a Spanish sentence written for the user (such as
 * the back end's own account of what happened when an e-mail could not be sent), else the
 * fallback. Pages use it where every other refusal keeps its fixed Spanish text.
 */
export function userTextOr(failure: unknown, fallback: string): string {
  const text = withoutStoreCause(failureText(failure, fallback));
  return text !== null && isSpanishSentence(text) ? text : fallback;
}

/**
 * The message of an error raised inside the interface, else the fallback (the shell's
 * refusals are plain texts); a message holding store or SDK wording gives the fallback.
 */
export function errorMessageOr(failure: unknown, fallback: string): string {
  if (!(failure instanceof Error) || !failure.message) return fallback;
  return withoutStoreCause(failure.message) ?? fallback;
}

/** True for a create whose outcome the back end could not tell (it may or may not be stored). */
export function isOutcomeUnknown(failure: unknown): boolean {
  return refusalCode(failure) === 'outcome_unknown';
}

/**
 * What a dialog says of a create whose outcome could not be told: the back end's own
 * sentence, which names the record and what to check before trying again, else the
 * dialog's own sentence of the same.
 */
export function outcomeUnknownText(failure: unknown, fallback: string): string {
  return userTextOr(failure, fallback);
}

export const SIGN_IN_THROTTLED = 'Demasiados intentos. Espera unos minutos e inténtalo de nuevo.';
export const MFA_CODE_REFUSED = 'El código no es válido o ya expiró.';
export const SIGN_IN_NO_CREDENTIALS =
  'No se pudo iniciar sesión: no se obtuvieron las credenciales de acceso. Revisa tu conexión a internet e inténtalo de nuevo.';
export const SIGN_IN_NO_COMMUNITY =
  'Tu cuenta no tiene acceso activo a ninguna comunidad. Consulta con un administrador.';

/**
 * The back end's reasons for a refused sign-in or authenticator code that are no end of a
 * session (application/ports sign_in.hpp), and their words.
 */
const SIGN_IN_BY_REASON: Record<string, string> = {
  throttled: SIGN_IN_THROTTLED,
  code_refused: MFA_CODE_REFUSED,
  keys_unavailable: SIGN_IN_NO_CREDENTIALS,
};

function isSignInRefusal(kind: SessionEnd | null): boolean {
  return !!kind && Object.hasOwn(SIGN_IN_BY_REASON, kind.reason);
}

/** True when the sign-in card words this kind by its reason (a session's end or a refused sign-in). */
export function hasSignInReason(kind: SessionEnd | null): boolean {
  return hasReason(kind) || isSignInRefusal(kind);
}

/**
 * What a sign-in card shows for the sign-in store's error and its kind, decided by the
 * kind: a reason the back end gave in its own words (the session-end reasons: wrong
 * e-mail or password, the clock, an expired or replaced session, access withdrawn; and the
 * refused sign-ins: too many attempts, an authenticator code refused, no cloud keys), a
 * sign-in without an active membership (code "forbidden") as such; any other text shows
 * only when it is a Spanish sentence, else the card's fallback, so that the card never
 * shows an English or internal word ("unauthenticated"). The store keeps the back end's own
 * text.
 */
export function signInCardText(error: string | null, fallback: string, kind: SessionEnd | null = null): string | null {
  if (!error) return null;
  if (kind && hasReason(kind)) return sessionEndText(kind);
  if (kind && isSignInRefusal(kind)) return SIGN_IN_BY_REASON[kind.reason];
  if (kind?.code === 'forbidden') return SIGN_IN_NO_COMMUNITY;
  return userTextOr(error, fallback);
}
