// The counts both background registration runs (bulk payments, bulk settlement) keep, and
// how their progress and completion events fill them.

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

export function jobCompletedFields(event: CompletedEvent) {
  return {
    succeeded: event.succeeded ?? 0,
    failed: event.failed ?? 0,
    skipped: event.skipped ?? 0,
    errors: event.errors ?? [],
  };
}
