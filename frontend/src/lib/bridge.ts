// The page's access to the shell's runtime: bound-object calls and named events.
//
// The shell injects `window.tolvia` before any script of the page runs, both in the
// desktop window and behind the loopback bridge server. A call settles with the bound
// method's result or rejects with a refusal (`refusal.ts`: the method's exact error text,
// its code, field and reason), never an Error object. Everything here talks to that runtime
// directly; pages use the wrapped objects of `api.ts`.

export type EventCallback = (payload: unknown) => void;

export interface TolviaRuntime {
  call(object: string, method: string, args: unknown[]): Promise<unknown>;
  /** Adds a listener; answers the function that removes that listener alone. */
  on(name: string, callback: EventCallback): (() => void) | void;
  off(...names: string[]): void;
}

declare global {
  interface Window {
    tolvia?: TolviaRuntime;
  }
}

export const BRIDGE_UNAVAILABLE_MESSAGE =
  'bridge unavailable: window.tolvia is not defined (the page is not running inside the Tolvia shell)';

/** Raised inside the interface when the shell's runtime is missing. */
export class BridgeUnavailableError extends Error {
  constructor() {
    super(BRIDGE_UNAVAILABLE_MESSAGE);
    this.name = 'BridgeUnavailableError';
  }
}

function runtime(): TolviaRuntime {
  const rt = typeof window === 'undefined' ? undefined : window.tolvia;
  if (!rt || typeof rt.call !== 'function') throw new BridgeUnavailableError();
  return rt;
}

export function hasBridge(): boolean {
  return typeof window !== 'undefined' && !!window.tolvia && typeof window.tolvia.call === 'function';
}

/** Resolves once the runtime exists, looking every `intervalMs` milliseconds. */
export function waitForBridge(intervalMs = 100): Promise<void> {
  if (hasBridge()) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setInterval(() => {
      if (hasBridge()) {
        clearInterval(timer);
        resolve();
      }
    }, intervalMs);
  });
}

/**
 * Calls one bound method directly, without the sign-out rule. Rejects with the shell's
 * refusal unchanged, or with a BridgeUnavailableError when there is no runtime.
 */
export function callBound(object: string, method: string, args: unknown[]): Promise<unknown> {
  let rt: TolviaRuntime;
  try {
    rt = runtime();
  } catch (err) {
    return Promise.reject(err);
  }
  return rt.call(object, method, args);
}

/**
 * Listens to a named event (every delivery, no limit) until the answered function is
 * called, which removes this listener alone: other listeners of the name keep listening.
 * Throws a BridgeUnavailableError when there is no runtime.
 */
export function onEvent(name: string, callback: EventCallback): () => void {
  const rt = runtime();
  let listening = true;
  const own: EventCallback = (payload) => {
    if (listening) callback(payload);
  };
  const remove = rt.on(name, own);
  return () => {
    if (!listening) return;
    listening = false;
    if (typeof remove === 'function') remove();
  };
}
