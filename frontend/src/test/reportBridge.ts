// Test helper of the report pages: one fake shell for a whole test file, answering the
// report calls from a table of handlers that each test may replace, with the job stores'
// listeners registered on it once (as the application root does).

import { installFakeBridge, type FakeBridge, type FakeHandler } from './fakeBridge';
import { startJobStoreListeners } from '../lib/jobStores';

export interface ReportBridge {
  bridge: FakeBridge;
  /** "Object.Method" to handler; replace one to change an answer. */
  handlers: Record<string, FakeHandler>;
  /**
   * Puts the shell back after the common clean-up took it away, with the default answers;
   * generation identifiers count from 1 again ("REP-1", "INC-2", … across the reports).
   */
  restore(): void;
}

export function installReportBridge(extra: Record<string, FakeHandler> = {}): ReportBridge {
  let next = 0;
  const defaults = (): Record<string, FakeHandler> => {
    const answer = (prefix: string) => () => ({ generationId: `${prefix}-${++next}` });
    return {
      'ReportController.GenerateDelinquencyReport': answer('REP'),
      'ReportController.GenerateIncomeStatement': answer('INC'),
      'ReportController.GenerateAccountStatement': answer('ACC'),
      'ReportController.CancelGeneration': () => ({ success: true }),
      'ReportController.SendReportByEmail': () => ({ success: true, hasAttachment: true }),
      'ReportController.DownloadReport': () => ({ fileName: '', fileBase64: btoa('PK') }),
      ...extra,
    };
  };
  const handlers = defaults();
  const bridge = installFakeBridge(
    Object.fromEntries(Object.keys(handlers).map((k) => [k, (...args: unknown[]) => handlers[k](...args)])),
  );
  const runtime = window.tolvia;
  startJobStoreListeners();
  return {
    bridge,
    handlers,
    restore() {
      next = 0;
      Object.assign(handlers, defaults());
      bridge.calls.length = 0;
      window.tolvia = runtime;
    },
  };
}
