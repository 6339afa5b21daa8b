// The counts both background registration runs (bulk payments, bulk settlement) keep, and
// how their progress and completion events fill them. The runs' error lines arrive in the
// back end's words ("A12/2025-03: payment create failed: operation error …"); the store
// keeps them in Spanish, so no store, SDK or English text can reach the screen.

import { userTextOr } from './errorText';

export interface JobProgress<Phase extends string> {
  phase: Phase;
  batchId: string | null;
  completed: number;
  total: number;
  succeeded: number;
  failed: number;
  skipped: number;
  errors: string[];
  currentResidence: string;
  currentMonth: string;
}

export function emptyJobProgress<Phase extends string>(phase: Phase): JobProgress<Phase> {
  return {
    phase,
    batchId: null,
    completed: 0,
    total: 0,
    succeeded: 0,
    failed: 0,
    skipped: 0,
    errors: [],
    currentResidence: '',
    currentMonth: '',
  };
}

interface ProgressEvent {
  batchId?: string;
  completed?: number;
  total?: number;
  residenceId?: string;
  monthPaid?: string;
}

interface CompletedEvent {
  succeeded?: number;
  failed?: number;
  skipped?: number;
  errors?: string[];
}

export function jobProgressFields(event: ProgressEvent) {
  return {
    batchId: event.batchId ? event.batchId : null,
    completed: event.completed ?? 0,
    total: event.total ?? 0,
    currentResidence: event.residenceId ?? '',
    currentMonth: event.monthPaid ?? '',
  };
}

/** The head of a line about a house: the house as sent (no ":" or "/"), then its month. */
const HEAD = /^([^:/]{1,64})(?:\/(\d{4}-\d{2}))?$/;

/** The Spanish of a failure's cause, as a run words it after its house and month. */
function causeText(cause: string): string {
  const text = cause.trim();
  if (text.startsWith('residence not found')) return 'la residencia no existe.';
  if (text === 'invalid bulk payment item') return 'los datos del pago no son válidos.';
  return userTextOr(text, 'no se pudo registrar.');
}

/**
 * One error line of a run in Spanish: "Casa A12 (2025-03): no se pudo registrar." for a
 * line about a house (and month), the run's own Spanish lines as they are, anything else
 * in general words.
 */
export function jobErrorText(line: string): string {
  const cut = line.indexOf(': ');
  const head = cut < 0 ? null : HEAD.exec(line.slice(0, cut));
  if (!head) return userTextOr(line, line === 'operación cancelada' ? 'Operación cancelada.' : 'Un registro no se pudo completar.');
  const where = head[2] ? `Casa ${head[1]} (${head[2]})` : `Casa ${head[1]}`;
  return `${where}: ${causeText(line.slice(cut + 2))}`;
}

export function jobCompletedFields(event: CompletedEvent) {
  return {
    succeeded: event.succeeded ?? 0,
    failed: event.failed ?? 0,
    skipped: event.skipped ?? 0,
    errors: (event.errors ?? []).map(jobErrorText),
  };
}
