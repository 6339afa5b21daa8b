// The registry of the background-job stores (the three report stores, the bulk-settlement
// store, the bulk-payment store and the communication store). Each store module registers
// itself when it is loaded, with the operation that returns it to its initial state, the
// function that registers its event listeners and, for the background task panel, its job
// source: the state the panel reads under the store's name. The app loads the store modules;
// nothing shared imports them.

export type JobStoreKind = 'report' | 'task';

export interface JobStoreRegistration {
  /** A unique name, e.g. "collectionReport" or "bulkPayment". */
  name: string;
  /** Report stores are also reset when a refused call signs the user out. */
  kind: JobStoreKind;
  /** Returns the store to its initial state. */
  reset: () => void;
  /** Registers the store's event listeners; called once for the life of the page. */
  listen?: () => void;
  /** True while the store's job is starting or running. */
  running?: () => boolean;
  /** What the background task panel shows of the store's job. */
  source?: JobSource;
}

/** A store's job as the task panel reads it (a zustand store is one, plus its cancel). */
export interface JobSource {
  /** The store's state now. */
  getState: () => unknown;
  /** Calls `onChange` after every change of the state; answers the unsubscribe. */
  subscribe: (onChange: () => void) => () => void;
  /** Stops the job, for a job that can be stopped. */
  cancel?: () => Promise<void>;
}

const stores = new Map<string, JobStoreRegistration>();
const listening = new Set<string>();
const unsubscribes = new Map<string, () => void>();
const changeListeners = new Set<() => void>();
let started = false;
let sourcesVersion = 0;

function sourceChanged(): void {
  sourcesVersion += 1;
  for (const listener of [...changeListeners]) listener();
}

/** Adds a store; a second registration under the same name replaces the first. */
export function registerJobStore(store: JobStoreRegistration): void {
  unsubscribes.get(store.name)?.();
  unsubscribes.delete(store.name);
  stores.set(store.name, store);
  if (store.source) unsubscribes.set(store.name, store.source.subscribe(sourceChanged));
  if (started) startListening(store);
  if (store.source) sourceChanged();
}

/** The job source registered under `name`, if any. */
export function jobSource(name: string): JobSource | undefined {
  return stores.get(name)?.source;
}

/** Calls `listener` after every change of any job source; answers the unsubscribe. */
export function subscribeJobSources(listener: () => void): () => void {
  changeListeners.add(listener);
  return () => {
    changeListeners.delete(listener);
  };
}

/** A number that changes with every change of a job source (for useSyncExternalStore). */
export function jobSourcesVersion(): number {
  return sourcesVersion;
}

function startListening(store: JobStoreRegistration): void {
  if (!store.listen || listening.has(store.name)) return;
  listening.add(store.name);
  try {
    store.listen();
  } catch (err) {
    // Without the shell's runtime no event can arrive; the store still works for calls.
    console.error(`job store "${store.name}": event listeners not registered`, err);
  }
}

/**
 * Registers the event listeners of every store, once for the whole life of the page.
 * Stores registered later start listening as they register.
 */
export function startJobStoreListeners(): void {
  if (started) return;
  started = true;
  for (const store of stores.values()) startListening(store);
}

/** Returns every job store to its initial state (after a switch of community). */
export function resetJobStores(): void {
  for (const store of stores.values()) store.reset();
}

/** Returns the report stores to their initial state (on "auth:logout"). */
export function resetReportStores(): void {
  for (const store of stores.values()) if (store.kind === 'report') store.reset();
}

/** How many registered stores have a job starting or running. */
export function runningJobCount(): number {
  let n = 0;
  for (const store of stores.values()) if (store.running?.()) n += 1;
  return n;
}
