// A stand-in for the shell's `window.tolvia`, for unit tests only: answers bound calls from
// a table of handlers ("Object.Method") and delivers events on demand.

import type { EventCallback, TolviaRuntime } from '../lib/bridge';
import { isRefusal, type ErrorCode, type Refusal } from '../lib/refusal';

/** A refusal as the shell delivers it, for a handler to throw. */
export function refusal(code: ErrorCode, text: string, field?: string): Refusal {
  return Object.freeze(field ? { text, code, field } : { text, code });
}

/** A refusal giving the back end's reason (why a session ended, why a sign-in was refused). */
export function refusedBecause(code: ErrorCode, text: string, reason: string, field?: string): Refusal {
  return Object.freeze(field ? { text, code, field, reason } : { text, code, reason });
}

export type FakeHandler = (...args: unknown[]) => unknown;

export interface FakeCall {
  object: string;
  method: string;
  args: unknown[];
}

export interface FakeBridge {
  calls: FakeCall[];
  /** Delivers an event to every listener of its name; answers how many were called. */
  emit(name: string, payload: unknown): number;
  listenerCount(name: string): number;
}

/** What every fake answers unless a test gives its own handler: the program's zone, the tests' own. */
const defaults: Record<string, FakeHandler> = {
  'App.GetTimeZone': () => process.env.TZ,
};

/**
 * Installs the fake. A handler's return value is the call's result; a thrown refusal
 * (`refusal(code, text)`) rejects the call with it, as the shell does; a thrown string (or
 * a handler left out) rejects it with that plain text, which the interface takes for an
 * internal failure.
 */
export function installFakeBridge(handlers: Record<string, FakeHandler> = {}): FakeBridge {
  const listeners = new Map<string, Set<EventCallback>>();
  const calls: FakeCall[] = [];
  const runtime: TolviaRuntime = {
    call(object, method, args) {
      calls.push({ object, method, args });
      const handler = handlers[`${object}.${method}`] ?? defaults[`${object}.${method}`];
      if (!handler) return Promise.reject(`unknown method ${object}.${method}`);
      try {
        return Promise.resolve(handler(...args));
      } catch (err) {
        return Promise.reject(typeof err === 'string' || isRefusal(err) ? err : String(err));
      }
    },
    on(name, callback) {
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      set.add(callback);
      return () => {
        listeners.get(name)?.delete(callback);
      };
    },
    off(...names) {
      for (const name of names) listeners.delete(name);
    },
  };
  window.tolvia = runtime;
  return {
    calls,
    emit(name, payload) {
      const set = listeners.get(name);
      if (!set) return 0;
      for (const cb of Array.from(set)) cb(payload);
      return set.size;
    },
    listenerCount(name) {
      return listeners.get(name)?.size ?? 0;
    },
  };
}
