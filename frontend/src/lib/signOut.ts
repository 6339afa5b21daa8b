// Which refused calls mean that the signed-in session is no longer valid.

const SIGN_OUT_TEXTS = ['unauthenticated', 'token expired', 'unauthorized', 'forbidden'] as const;

/** The text of a rejection: the shell rejects with a plain string; an Error has its message. */
export function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason === null || reason === undefined) return '';
  return String(reason);
}

/** True when the lower-cased rejection text holds any of the sign-out words. */
export function isSignOutFailure(reason: unknown): boolean {
  const text = rejectionText(reason).toLowerCase();
  return SIGN_OUT_TEXTS.some((word) => text.includes(word));
}
