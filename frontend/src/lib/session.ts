// The signed-in session as the shared layer sees it: the identity token that the typed
// calls add to every controller request, the active community, a way to watch them change,
// and the sign-out that a refused call triggers.
//
// The sign-in store owns the session and connects itself here when it is loaded, so that
// nothing under lib/ depends on the store (and the store can use the calls freely).
// Until it connects there is no token and signing out does nothing.

import { useSyncExternalStore } from 'react';
import type { SessionEnd } from './sessionEnd';

export interface SessionSource {
  /** The signed-in user's identity token, or null when nobody is signed in. */
  token(): string | null;
  /** The community the user works in, or null when none is chosen. */
  community(): string | null;
  /** Calls `listener` after every change of the session; answers the unsubscribe. */
  subscribe(listener: () => void): () => void;
  /** Signs the user out (clears the signed-in fields), saying why when a refusal ended it. */
  end(ended?: SessionEnd): void;
}

let source: SessionSource | null = null;
let stopWatching: (() => void) | null = null;
let seenToken: string | null = null;
let epoch = 0;

function noteToken(token: string | null): void {
  if (token === seenToken) return;
  seenToken = token;
  epoch += 1;
}

/** Makes `next` the session every call and hook reads. */
export function connectSession(next: SessionSource): void {
  stopWatching?.();
  source = next;
  noteToken(next.token() || null);
  stopWatching = next.subscribe(() => noteToken(next.token() || null));
}

/**
 * A number that changes whenever the signed-in session does: at every sign-in and every
 * sign-out (a sign-out followed by a sign-in of the same person is a new session). What a
 * session started (a background job, a call still under way) is told apart by it.
 */
export function sessionEpoch(): number {
  noteToken(sessionToken());
  return epoch;
}

export function sessionToken(): string | null {
  return source?.token() || null;
}

/** The active community's identifier, or null. */
export function sessionCommunity(): string | null {
  return source?.community() || null;
}

export function endSession(ended?: SessionEnd): void {
  source?.end(ended);
}

function subscribe(listener: () => void): () => void {
  return source ? source.subscribe(listener) : () => undefined;
}

/** The current token, re-rendering the component when it changes. */
export function useSessionToken(): string | null {
  return useSyncExternalStore(subscribe, sessionToken, sessionToken);
}

export const NO_SESSION_MESSAGE = 'No hay sesión activa.';

/** The rejection of a signed-in call made while nobody is signed in; nothing was sent. */
export class NoSessionError extends Error {
  constructor() {
    super(NO_SESSION_MESSAGE);
    this.name = 'NoSessionError';
  }
}
