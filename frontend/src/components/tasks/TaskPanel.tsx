// The background task panel, in the bottom right corner of the signed-in screens: the
// running jobs of the six job sources (registered by their stores with registerJobStore)
// with their progress (and a cancel where the job has one), then for a few seconds the
// summary of each job that has just finished, which leads to the job's page when clicked.

import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useNavigate } from 'react-router';
import { CheckCircle2, Loader2, X, XCircle } from 'lucide-react';
import { ProgressBar } from '../ProgressBar';
import { Button } from '../ui/button';
import { InCorner } from '../Corner';
import { cn } from '../../lib/cn';
import { emptyJobProgress } from '../../lib/jobProgress';
import { useSessionToken } from '../../lib/session';
import { jobSource, jobSourcesVersion, subscribeJobSources } from '../../lib/jobStores';
import {
  dropExpired,
  finishedEntries,
  jobPage,
  nextExpiryDelay,
  PANEL_HIDE_DELAY_MS,
  phasesOf,
  runningEntries,
  type FinishedEntry,
  type JobKind,
  type JobsSnapshot,
} from './taskEntries';

const IDLE_REPORT = { phase: 'idle', percentage: 0, error: null, file: null };

/** What the panel shows of a job whose store is not registered (not loaded): nothing runs. */
const IDLE: JobsSnapshot = {
  collectionReport: IDLE_REPORT,
  incomeStatement: IDLE_REPORT,
  accountStatement: IDLE_REPORT,
  settlement: emptyJobProgress('idle'),
  bulkPayment: emptyJobProgress('idle'),
  communication: { phase: 'idle', sent: 0, failed: 0, unconfirmed: 0, total: 0 },
};

const KINDS = Object.keys(IDLE) as JobKind[];

/** Every job as its registered source holds it now (each store registers under its kind's name). */
function snapshot(): JobsSnapshot {
  const out = { ...IDLE } as Record<JobKind, unknown>;
  for (const kind of KINDS) {
    const source = jobSource(kind);
    if (source) out[kind] = source.getState();
  }
  return out as unknown as JobsSnapshot;
}

function cancel(kind: JobKind): void {
  void jobSource(kind)?.cancel?.();
}

interface Listed extends FinishedEntry {
  id: number;
}

/**
 * The finished entries: appended on each change of a store, dropped after their lifetime,
 * and all dropped when the signed-in session changes (nothing of one person's jobs is left
 * for the next).
 */
function useFinishedEntries() {
  const [finished, setFinished] = useState<Listed[]>([]);
  const nextId = useRef(0);
  const token = useSessionToken();
  const [listedFor, setListedFor] = useState(token);
  if (listedFor !== token) {
    setListedFor(token);
    setFinished([]);
  }

  useEffect(() => {
    let phases = phasesOf(snapshot());
    const onChange = () => {
      const now = snapshot();
      const added = finishedEntries(phases, now, Date.now());
      phases = phasesOf(now);
      if (added.length === 0) return;
      setFinished((list) => [...list, ...added.map((e) => ({ ...e, id: nextId.current++ }))]);
    };
    return subscribeJobSources(onChange);
  }, []);

  useEffect(() => {
    if (finished.length === 0) return;
    const timer = setTimeout(() => setFinished((list) => dropExpired(list, Date.now())), nextExpiryDelay(finished, Date.now()));
    return () => clearTimeout(timer);
  }, [finished]);

  const remove = useCallback((id: number) => setFinished((list) => list.filter((e) => e.id !== id)), []);
  return { finished, remove };
}

/** Shown while there is something to list, and for a short while after. */
function useShown(hasItems: boolean): boolean {
  const [shown, setShown] = useState(hasItems);
  useEffect(() => {
    if (hasItems) {
      setShown(true);
      return;
    }
    const timer = setTimeout(() => setShown(false), PANEL_HIDE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [hasItems]);
  return shown || hasItems;
}

export function TaskPanel() {
  const navigate = useNavigate();
  // Every change of a job source renders the panel anew.
  useSyncExternalStore(subscribeJobSources, jobSourcesVersion);
  const running = runningEntries(snapshot());
  const { finished, remove } = useFinishedEntries();
  const hasItems = running.length > 0 || finished.length > 0;
  const shown = useShown(hasItems);

  if (!shown) return null;
  return (
    <InCorner order={1}>
      <section
        aria-label="Tareas en segundo plano"
        data-state={hasItems ? 'open' : 'closing'}
        className={cn(
          'flex w-80 flex-col gap-2 transition-opacity duration-300',
          !hasItems && 'pointer-events-none opacity-0',
        )}
      >
        {running.map((job) => (
          <div
            key={job.kind}
            data-testid="task-running"
            className="rounded-lg border border-border bg-background p-3 shadow-lg"
          >
            <div className="flex items-center gap-2">
              <Loader2 className="size-4 shrink-0 animate-spin text-primary" aria-hidden />
              <p className="min-w-0 flex-1 truncate text-sm font-medium">{job.label}</p>
              {job.cancellable ? (
                <Button size="sm" variant="ghost" onClick={() => cancel(job.kind)}>
                  Cancelar
                </Button>
              ) : (
                <span className="text-xs text-muted-foreground">En proceso...</span>
              )}
            </div>
            <ProgressBar value={job.percent} label={job.label} className="mt-2" />
            {job.details && <p className="mt-1 text-xs text-muted-foreground">{job.details}</p>}
          </div>
        ))}
        {finished.map((entry) => (
          // The whole card leads to the job's page; its "Click para ver" button does the same
          // from the keyboard.
          <div
            key={entry.id}
            data-testid="task-finished"
            onClick={() => navigate(jobPage(entry.kind))}
            className="cursor-pointer rounded-lg border border-border bg-background p-3 shadow-lg hover:bg-accent"
          >
            <div className="flex items-center gap-2">
              {entry.hasError ? (
                <XCircle className="size-4 shrink-0 text-destructive" aria-label="Error" />
              ) : (
                <CheckCircle2 className="size-4 shrink-0 text-green-600" aria-label="Terminado" />
              )}
              <p className="min-w-0 flex-1 truncate text-sm font-medium">{entry.label}</p>
              <button
                type="button"
                aria-label="Cerrar"
                onClick={(e) => {
                  e.stopPropagation();
                  remove(entry.id);
                }}
                className="rounded p-1 text-muted-foreground hover:bg-muted"
              >
                <X className="size-3.5" aria-hidden />
              </button>
            </div>
            <ProgressBar value={100} label={entry.label} className="mt-2" />
            <p className={cn('mt-1 text-xs', entry.hasError ? 'text-destructive' : 'text-muted-foreground')}>
              {entry.summary}
            </p>
            <button type="button" className="mt-1 text-xs text-primary hover:underline">
              Click para ver →
            </button>
          </div>
        ))}
      </section>
    </InCorner>
  );
}
