// The data-loading hook: the loading / error / data trio of a page's read, in one place.
//
//   const residences = useLoad(() => ResidenceController.ListResidences(), [], {
//     failure: 'No se pudieron cargar las residencias.',
//   });
//   residences.loading / residences.error / residences.data / residences.reload()
//
// The loader runs once when the component mounts, whenever one of `deps` changes and
// whenever the signed-in token changes. Only the answer of the latest run counts: an
// earlier run still under way when the next starts (or when the component goes) is
// ignored. A run clears the error and keeps the data it had until the new answer arrives,
// except after a change of session (a sign-out, a sign-in): nothing read for one person
// stays on screen for the next, so the data goes back to its initial value at once.
//
// `loading` means there is nothing current to show yet: the first load, a load for new
// `deps` (another house, another year) or a new session, and a retry after a failure.
// `reload()` of data already shown (after a save, a delete) keeps it on screen, with
// `loading` false and `refreshing` true until the new answer replaces it.

import { useCallback, useEffect, useRef, useState, type DependencyList, type Dispatch, type SetStateAction } from 'react';
import { NoSessionError, useSessionToken } from './session';

export interface LoadOptions<T> {
  /**
   * The text shown when the load fails: fixed, or made from the failure. A call made
   * without a session always shows "No hay sesión activa.".
   */
  failure: string | ((reason: unknown) => string);
  /** The data before the first answer (and after a failed first load). */
  initial?: T;
  /**
   * Called with each answer, in the same update that shows it (a form fills its fields
   * from the loaded record this way).
   */
  onData?: (data: T) => void;
}

export interface Loaded<T> {
  data: T;
  /** Nothing current to show yet (see above): pages show their placeholders. */
  loading: boolean;
  /** A reload of data that stays shown meanwhile. */
  refreshing: boolean;
  error: string | null;
  /** Runs the loader again; settles once its answer (or failure) is in place. */
  reload: () => Promise<void>;
  /** Changes the data in place (after an action whose result the page already knows). */
  setData: Dispatch<SetStateAction<T>>;
  /** Shows an error in the load's place (an action's failure that replaces the content). */
  setError: (text: string | null) => void;
}

interface LoadState<T> {
  data: T;
  loading: boolean;
  refreshing: boolean;
  error: string | null;
  /** The data is the answer of a run for the current deps and session. */
  current: boolean;
}

export function useLoad<T>(
  load: () => Promise<T>,
  deps: DependencyList,
  options: LoadOptions<T> & { initial: T },
): Loaded<T>;
export function useLoad<T>(load: () => Promise<T>, deps: DependencyList, options: LoadOptions<T>): Loaded<T | undefined>;
export function useLoad<T>(
  load: () => Promise<T>,
  deps: DependencyList,
  options: LoadOptions<T>,
): Loaded<T | undefined> {
  const token = useSessionToken();
  const [state, setState] = useState<LoadState<T | undefined>>(() => startState(options.initial));

  // The latest loader and options, so that `reload` keeps one identity.
  const latest = useRef({ load, options });
  useEffect(() => {
    latest.current = { load, options };
  });
  const run = useRef(0);
  /** The token the data was read with. */
  const loadedWith = useRef(token);

  /** One run of the loader; `fresh` for a load of new deps or a new session. */
  const start = useCallback(async (fresh: boolean) => {
    const ticket = ++run.current;
    setState((s) => {
      const keepShown = !fresh && s.current && s.error === null;
      return { ...s, loading: !keepShown, refreshing: keepShown, error: null, current: keepShown };
    });
    try {
      const data = await latest.current.load();
      if (ticket !== run.current) return;
      setState({ data, loading: false, refreshing: false, error: null, current: true });
      latest.current.options.onData?.(data);
    } catch (reason) {
      if (ticket !== run.current) return;
      const error = failureText(reason, latest.current.options.failure);
      setState((s) => ({ ...s, loading: false, refreshing: false, error, current: false }));
    }
  }, []);
  const reload = useCallback(() => start(false), [start]);

  useEffect(() => {
    if (loadedWith.current !== token) {
      loadedWith.current = token;
      setState(startState(latest.current.options.initial));
    }
    // The effect above has already stored this render's loader.
    void start(true);
    return () => {
      run.current += 1;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [start, token, ...deps]);

  const setData = useCallback<Dispatch<SetStateAction<T | undefined>>>((next) => {
    setState((s) => ({ ...s, data: typeof next === 'function' ? (next as (d: T | undefined) => T | undefined)(s.data) : next }));
  }, []);
  const setError = useCallback((error: string | null) => {
    setState((s) => ({ ...s, loading: false, refreshing: false, error }));
  }, []);

  // Until the effect above has run for a new session, its render already shows nothing of the last.
  const shown = loadedWith.current === token ? state : startState(options.initial);
  return { data: shown.data, loading: shown.loading, refreshing: shown.refreshing, error: shown.error, reload, setData, setError };
}

function startState<T>(initial: T): LoadState<T> {
  return { data: initial, loading: true, refreshing: false, error: null, current: false };
}

function failureText(reason: unknown, failure: LoadOptions<unknown>['failure']): string {
  if (reason instanceof NoSessionError) return reason.message;
  return typeof failure === 'function' ? failure(reason) : failure;
}
