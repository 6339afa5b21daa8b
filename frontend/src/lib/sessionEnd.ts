// Why a session ended (or a sign-in was refused for its e-mail or password), as the person
// reads it on the sign-in card. The back end says why by the refusal's code
// ("unauthenticated", "forbidden") and its reason; every such reason is worded from the
// one table below, by those two, never by the refusal's text.

import { refusalCode, refusalReason, type ErrorCode } from './refusal';

/** The end of a session: the refusal's code and the reason the back end gave ('' for none). */
export interface SessionEnd {
  readonly code: ErrorCode;
  readonly reason: string;
}

export const SIGN_IN_REFUSED = 'Correo o contraseña incorrectos.';
export const SESSION_EXPIRED = 'Tu sesión expiró. Inicia sesión de nuevo para continuar.';
export const SESSION_CLOCK =
  'La fecha y la hora de este equipo no coinciden con la hora real, por eso no se puede validar la sesión. Corrígelas e inicia sesión de nuevo.';
export const SESSION_REPLACED = 'Tu sesión se cerró porque se inició sesión en otra ventana o pestaña.';
export const SESSION_SIGNED_OUT = 'Tu sesión se cerró desde otra ventana o pestaña.';
export const SESSION_WITHDRAWN =
  'Tu acceso a la comunidad fue retirado. Si crees que es un error, consulta con un administrador.';
export const SESSION_ROLE = 'Tu rol en la comunidad cambió y ya no permite esta acción. Inicia sesión de nuevo.';
export const SESSION_ENDED = 'Tu sesión terminó. Inicia sesión de nuevo.';
export const SESSION_FORBIDDEN = 'Tu sesión terminó porque ya no tienes acceso a esta acción. Inicia sesión de nuevo.';

/** The back end's session-end reasons (application/ports session_store.hpp) and their words. */
const BY_REASON: Record<string, string> = {
  credentials: SIGN_IN_REFUSED,
  expired: SESSION_EXPIRED,
  clock: SESSION_CLOCK,
  replaced: SESSION_REPLACED,
  signed_out: SESSION_SIGNED_OUT,
  withdrawn: SESSION_WITHDRAWN,
  role: SESSION_ROLE,
};

/** The end that a refused call means (its code and reason). */
export function sessionEndOf(failure: unknown): SessionEnd {
  return { code: refusalCode(failure), reason: refusalReason(failure) };
}

/** True when the back end named why the session ended, not only that the call was refused. */
export function hasReason(end: SessionEnd | null): boolean {
  return !!end && Object.hasOwn(BY_REASON, end.reason);
}

/** The sign-in card's sentence for a session that ended this way. */
export function sessionEndText(end: SessionEnd): string {
  if (Object.hasOwn(BY_REASON, end.reason)) return BY_REASON[end.reason];
  return end.code === 'forbidden' ? SESSION_FORBIDDEN : SESSION_ENDED;
}
