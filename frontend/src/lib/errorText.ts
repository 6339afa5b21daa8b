// Deciding whether a failure's text is fit to show to the user.

import { rejectionText } from './signOut';

const SPANISH_LETTERS = /[áéíóúñ]/;
const INTERNAL_MARKERS = [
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

/**
 * The failure's text when it is fit to show, else the fallback: a Spanish sentence is
 * always shown; internal texts (user-pool and library messages, too long or too short
 * texts) give way to the fallback.
 */
export function errorTextOr(failure: unknown, fallback: string): string {
  const text = failureText(failure, fallback);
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
  const text = failureText(failure, fallback);
  return isSpanishSentence(text) ? text : fallback;
}

/** The message of an error raised inside the interface, else the fallback (the shell's refusals are plain texts). */
export function errorMessageOr(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}
