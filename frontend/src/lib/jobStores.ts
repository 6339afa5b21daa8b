// The registry of the background-job stores (the three report stores, the bulk-settlement
// store, the bulk-payment store and the communication store). Each store module registers
// itself when it is loaded, with the operation that returns it to its initial state and the
// function that registers its event listeners.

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
}

const stores = new Map<string, JobStoreRegistration>();
const listening = new Set<string>();
let started = false;

/** Adds a store; a second registration under the same name replaces the first. */
export function registerJobStore(store: JobStoreRegistration): void {
  stores.set(store.name, store);
  if (started) startListening(store);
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
