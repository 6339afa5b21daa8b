// Which refused calls mean that the signed-in session is no longer valid: those the
// back end answers as unauthenticated (no token, one that does not verify, one that
// expired) or forbidden (no active membership, a role the call does not admit).

import { refusalCode, type ErrorCode } from './refusal';

export { rejectionText } from './refusal';

const SIGN_OUT_CODES: readonly ErrorCode[] = ['unauthenticated', 'forbidden'];

/** True when the refusal's code ends the session. */
export function isSignOutFailure(reason: unknown): boolean {
  return SIGN_OUT_CODES.includes(refusalCode(reason));
}
