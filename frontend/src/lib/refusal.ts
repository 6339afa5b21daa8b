// A refused call as the interface decides on it. The shell rejects a bound call with a
// refusal: the back end's exact text, the kind of the failure ("code"), for a validation
// error or a conflict about one request field that field's key, and where the code alone
// does not say why, the back end's reason (why a session ended, why a sign-in was
// refused: `sessionEnd.ts`, `errorText.ts`). Pages and the sign-out rule decide by code,
// field and reason, each feature with its own table of Spanish messages; the text is only
// ever shown (through the filters of `errorText.ts`).

export type ErrorCode =
  | 'internal'
  | 'validation'
  | 'not_found'
  | 'conflict'
  | 'forbidden'
  | 'unauthenticated'
  | 'unavailable'
  /** A write went out and whether it was carried out could not be told. */
  | 'outcome_unknown';

export interface Refusal {
  readonly text: string;
  readonly code: ErrorCode;
  readonly field?: string;
  readonly reason?: string;
}

/** True for the shell's refusal objects (a text and a code). */
export function isRefusal(reason: unknown): reason is Refusal {
  return (
    typeof reason === 'object' &&
    reason !== null &&
    typeof (reason as Refusal).text === 'string' &&
    typeof (reason as Refusal).code === 'string'
  );
}

/** The text of a rejection: a refusal's text, an Error's message, a plain string as it is. */
export function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (isRefusal(reason)) return reason.text;
  if (reason instanceof Error) return reason.message;
  if (reason === null || reason === undefined) return '';
  return String(reason);
}

/** The code of a rejection; anything but a refusal of the shell is internal. */
export function refusalCode(reason: unknown): ErrorCode {
  return isRefusal(reason) ? reason.code : 'internal';
}

/** The field a refusal is about, or '' when it names none (or is no refusal). */
export function refusalField(reason: unknown): string {
  return isRefusal(reason) ? (reason.field ?? '') : '';
}

/** The reason a refusal gives, or '' when it gives none (or is no refusal). */
export function refusalReason(reason: unknown): string {
  return isRefusal(reason) ? (reason.reason ?? '') : '';
}
