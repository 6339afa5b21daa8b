// What the background task panel lists, derived from the six job sources: the running jobs
// (at every render) and the summaries of jobs that have just finished (on each change of a
// store's phase). Pure functions over plain snapshots, so that the panel's rules can be
// checked without rendering anything.

import type { JobProgress } from '../../lib/jobProgress';

export type JobKind =
  | 'collectionReport'
  | 'incomeStatement'
  | 'accountStatement'
  | 'settlement'
  | 'bulkPayment'
  | 'communication';

export interface ReportSnapshot {
  phase: string;
  percentage: number;
  error: string | null;
  file: { fileName?: string } | null;
}

/** A settlement or bulk registration; "error" is a phase the panel also reports. */
export type RunSnapshot = Omit<JobProgress<string>, 'batchId'>;

export interface CommunicationSnapshot {
  phase: string;
  sent: number;
  failed: number;
  /** Handed to the queue with the answer lost: neither sent nor failed. */
  unconfirmed?: number;
  total: number;
}

/** The state of every job store at one moment. */
export interface JobsSnapshot {
  collectionReport: ReportSnapshot;
  incomeStatement: ReportSnapshot;
  accountStatement: ReportSnapshot;
  settlement: RunSnapshot;
  bulkPayment: RunSnapshot;
  communication: CommunicationSnapshot;
}

export type JobPhases = Record<JobKind, string>;

export interface RunningEntry {
  kind: JobKind;
  label: string;
  /** Whole percent. */
  percent: number;
  /** The store offers a cancel ("Cancelar"); otherwise the entry reads "En proceso...". */
  cancellable: boolean;
  details: string | null;
}

export interface FinishedEntry {
  kind: JobKind;
  label: string;
  summary: string;
  hasError: boolean;
  /** When the job was seen to finish (milliseconds since the epoch). */
  at: number;
}

/** How long a finished entry stays listed. */
export const FINISHED_LIFETIME_MS = 6000;
/** How long the panel stays after the last entry is gone. */
export const PANEL_HIDE_DELAY_MS = 3000;
const TIMER_SLACK_MS = 100;

const REPORTS: { kind: 'collectionReport' | 'incomeStatement' | 'accountStatement'; running: string; done: string }[] = [
  { kind: 'collectionReport', running: 'Generando reporte de cobranza...', done: 'Reporte de cobranza' },
  { kind: 'incomeStatement', running: 'Generando estado de resultados...', done: 'Estado de resultados' },
  { kind: 'accountStatement', running: 'Generando estado de cuenta...', done: 'Estado de cuenta' },
];

const COMMUNICATION_RUNNING = new Set(['starting', 'accepted', 'sending']);

function percentOf(done: number, total: number): number {
  return total > 0 ? Math.round((done * 100) / total) : 0;
}

/** The running jobs, in the panel's order. */
export function runningEntries(s: JobsSnapshot): RunningEntry[] {
  const out: RunningEntry[] = [];
  for (const r of REPORTS) {
    const store = s[r.kind];
    if (store.phase === 'generating') {
      out.push({ kind: r.kind, label: r.running, percent: Math.round(store.percentage), cancellable: true, details: null });
    }
  }
  const runEntry = (kind: 'settlement' | 'bulkPayment', label: string, r: RunSnapshot, details: string) =>
    out.push({ kind, label, percent: percentOf(r.completed, r.total), cancellable: false, details });
  const st = s.settlement;
  if (st.phase === 'settling') {
    runEntry('settlement', 'Liquidando pagos...', st, `${st.completed} de ${st.total} — Casa ${st.currentResidence} (${st.currentMonth})`);
  }
  const bp = s.bulkPayment;
  if (bp.phase === 'registering') {
    const count = `${bp.completed} de ${bp.total}`;
    runEntry('bulkPayment', 'Registrando pagos...', bp, bp.currentResidence ? `${count} — ${bp.currentResidence} (${bp.currentMonth})` : count);
  }
  const c = s.communication;
  if (COMMUNICATION_RUNNING.has(c.phase)) {
    const done = c.sent + c.failed + (c.unconfirmed ?? 0);
    out.push({
      kind: 'communication',
      label: 'Enviando comunicaciones...',
      percent: percentOf(done, c.total),
      cancellable: true,
      details: c.total > 0 ? `${done} de ${c.total}` : null,
    });
  }
  return out;
}

export function phasesOf(s: JobsSnapshot): JobPhases {
  return {
    collectionReport: s.collectionReport.phase,
    incomeStatement: s.incomeStatement.phase,
    accountStatement: s.accountStatement.phase,
    settlement: s.settlement.phase,
    bulkPayment: s.bulkPayment.phase,
    communication: s.communication.phase,
  };
}

/** The summary of a finished settlement or bulk registration. */
function runSummary(r: RunSnapshot, done: string, skippedWord: string): string {
  if (r.failed > 0) return `${r.succeeded} ok, ${r.failed} fallaron, ${r.skipped} omitidos`;
  return r.skipped > 0 ? `${r.succeeded} ${done}, ${r.skipped} ${skippedWord}` : `${r.succeeded} ${done}`;
}

function runFinished(
  kind: 'settlement' | 'bulkPayment',
  label: string,
  from: string,
  running: string,
  r: RunSnapshot,
  done: string,
  skippedWord: string,
): Omit<FinishedEntry, 'at'> | null {
  if (from !== running) return null;
  if (r.phase === 'completed') return { kind, label, summary: runSummary(r, done, skippedWord), hasError: r.failed > 0 };
  if (r.phase === 'error') return { kind, label, summary: r.errors[0] || 'Error desconocido', hasError: true };
  return null;
}

/**
 * The entries of the jobs that left their running phase between `before` (the phases at the
 * previous change) and `now`, stamped `at`.
 */
export function finishedEntries(before: JobPhases, now: JobsSnapshot, at: number): FinishedEntry[] {
  const out: Omit<FinishedEntry, 'at'>[] = [];
  const push = (e: Omit<FinishedEntry, 'at'> | null) => {
    if (e) out.push(e);
  };

  push(
    runFinished('settlement', 'Liquidación masiva', before.settlement, 'settling', now.settlement, 'mes(es) saldado(s)', 'ya estaban'),
  );
  push(
    runFinished(
      'bulkPayment',
      'Registro masivo de pagos',
      before.bulkPayment,
      'registering',
      now.bulkPayment,
      'pago(s) registrado(s)',
      'ya existían',
    ),
  );

  const c = now.communication;
  if (COMMUNICATION_RUNNING.has(before.communication)) {
    const label = 'Comunicaciones masivas';
    // Messages whose delivery the queue never confirmed are told apart, never as sent or failed.
    const unconfirmed = c.unconfirmed ?? 0;
    if (c.phase === 'completed') {
      const counted = c.failed > 0 ? `${c.sent} ok, ${c.failed} fallaron` : `${c.sent} comunicación(es) enviada(s)`;
      push({
        kind: 'communication',
        label,
        summary: unconfirmed > 0 ? `${counted}, ${unconfirmed} sin confirmar` : counted,
        hasError: c.failed > 0 || unconfirmed > 0,
      });
    } else if (c.phase === 'failed') {
      push({ kind: 'communication', label, summary: 'Error al enviar comunicaciones', hasError: true });
    } else if (c.phase === 'aborted') {
      push({
        kind: 'communication',
        label,
        summary:
          (c.sent > 0 ? `Se enviaron ${c.sent} antes de cancelar.` : 'Envío cancelado.') +
          (unconfirmed > 0 ? ` ${unconfirmed} sin confirmar.` : ''),
        hasError: false,
      });
    }
  }

  for (const r of REPORTS) {
    const store = now[r.kind];
    if (before[r.kind] !== 'generating') continue;
    if (store.phase === 'ready') {
      push({ kind: r.kind, label: r.done, summary: store.file?.fileName || 'Listo para descargar', hasError: false });
    } else if (store.phase === 'error') {
      push({ kind: r.kind, label: r.done, summary: store.error || 'Error al generar', hasError: true });
    }
  }
  return out.map((e) => ({ ...e, at }));
}

/** The entries still within their lifetime at `now`. */
export function dropExpired<E extends { at: number }>(entries: E[], now: number): E[] {
  return entries.filter((e) => now - e.at < FINISHED_LIFETIME_MS);
}

/** When to look again for expired entries: just after the earliest one's lifetime, at least 100 ms. */
export function nextExpiryDelay(entries: { at: number }[], now: number): number {
  const earliest = Math.min(...entries.map((e) => e.at));
  return Math.max(TIMER_SLACK_MS, earliest + FINISHED_LIFETIME_MS - now + TIMER_SLACK_MS);
}

/** The page a finished entry leads to. */
export function jobPage(kind: JobKind): string {
  switch (kind) {
    case 'collectionReport':
    case 'incomeStatement':
      return '/reports';
    case 'communication':
      return '/communications';
    case 'accountStatement':
    case 'settlement':
    case 'bulkPayment':
      return '/payments';
  }
}
