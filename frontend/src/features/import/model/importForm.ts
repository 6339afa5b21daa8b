// The state of the import page as one reducer: the options, the chosen workbook and its
// content, the dry run's phase and answer, the import's progress and answer. Every change
// of an option or of the file returns the dry run to "idle", so the import has to be
// validated again.

import type { ImportAnswer, ImportProgressEvent, ImportRequest, ValidateImportAnswer } from '../../../lib/calls/paymentImport';
import { moneyCents, readMoney, type MoneyRules } from '../../../lib/money';

export type ImportPhase = 'idle' | 'validating' | 'validated' | 'error';

/** The largest workbook the page sends: 10 MB. */
export const MAX_FILE_BYTES = 10 * 1024 * 1024;

export const FILE_TYPE_REFUSED = 'Solo se permiten archivos con la extensión .xlsx';
export const FILE_SIZE_REFUSED = 'El tamaño del archivo supera el límite de 10MB';
export const FILE_READ_FAILED = 'Error al leer el archivo.';
export const FEE_REFUSED = 'Debe ingresar una cuota mensual válida.';

export interface ImportOptions {
  /** The monthly fee as typed. */
  fee: string;
  targetYear: number;
  /** "1" to "12". */
  splitMonth: string;
  overwrite: boolean;
}

export interface ChosenFile {
  name: string;
  size: number;
}

export interface ImportState {
  options: ImportOptions;
  dragOver: boolean;
  file: ChosenFile | null;
  /** The workbook as a data URL, once read. */
  content: string;
  fileError: string;
  result: ImportAnswer | null;
  phase: ImportPhase;
  validation: ValidateImportAnswer | null;
  validationError: string;
  submitting: boolean;
  progress: number;
  /** What the running import is doing, in Spanish ("Escribiendo 120 de 400"). */
  progressText: string;
  confirmOpen: boolean;
}

export type ImportAction =
  | { type: 'option'; options: Partial<ImportOptions> }
  | { type: 'dragOver'; over: boolean }
  | { type: 'fileChosen'; file: ChosenFile }
  | { type: 'fileRead'; content: string }
  | { type: 'fileReadFailed' }
  | { type: 'fileCleared' }
  | { type: 'feeRefused' }
  | { type: 'validating' }
  | { type: 'validated'; answer: ValidateImportAnswer }
  | { type: 'validationFailed'; text: string }
  | { type: 'confirm'; open: boolean }
  | { type: 'importing' }
  | { type: 'importProgress'; event: ImportProgressEvent }
  | { type: 'imported'; answer: ImportAnswer }
  | { type: 'importFailed'; text: string };

export function initialImportState(currentYear: number): ImportState {
  return {
    options: { fee: '', targetYear: currentYear, splitMonth: '1', overwrite: false },
    dragOver: false,
    file: null,
    content: '',
    fileError: '',
    result: null,
    phase: 'idle',
    validation: null,
    validationError: '',
    submitting: false,
    progress: 0,
    progressText: '',
    confirmOpen: false,
  };
}

const IDLE = { phase: 'idle', validation: null, validationError: '' } as const;

/** Why a chosen file is refused before it is read, or '' when it is taken. */
export function fileRefusal(file: ChosenFile): string {
  if (!file.name.toLowerCase().endsWith('.xlsx')) return FILE_TYPE_REFUSED;
  if (file.size > MAX_FILE_BYTES) return FILE_SIZE_REFUSED;
  return '';
}

export function importReducer(state: ImportState, action: ImportAction): ImportState {
  switch (action.type) {
    case 'option':
      return { ...state, ...IDLE, options: { ...state.options, ...action.options } };
    case 'dragOver':
      return { ...state, dragOver: action.over };
    case 'fileChosen': {
      // A refused file leaves the file held before in place.
      const refused = fileRefusal(action.file);
      const cleared = { ...state, ...IDLE, fileError: refused, result: null };
      return refused ? cleared : { ...cleared, file: action.file, content: '' };
    }
    case 'fileRead':
      return { ...state, content: action.content };
    case 'fileReadFailed':
      return { ...state, fileError: FILE_READ_FAILED };
    case 'fileCleared':
      return { ...state, ...IDLE, file: null, content: '', fileError: '', result: null };
    case 'feeRefused':
      return { ...state, phase: 'error', validationError: FEE_REFUSED };
    case 'validating':
      return { ...state, fileError: '', result: null, phase: 'validating' };
    case 'validated':
      return { ...state, phase: 'validated', validation: action.answer, validationError: '' };
    case 'validationFailed':
      return { ...state, phase: 'error', validationError: action.text };
    case 'confirm':
      return { ...state, confirmOpen: action.open };
    case 'importing':
      return { ...state, submitting: true, progress: 10, progressText: IMPORT_STARTED, fileError: '', result: null };
    case 'importProgress': {
      if (!state.submitting) return state;
      const shown = importProgressView(action.event);
      if (!shown) return state;
      // The bar never moves back (events of one phase may cross on their way).
      return { ...state, progress: Math.max(state.progress, shown.percent), progressText: shown.text };
    }
    case 'imported':
      return { ...state, ...IDLE, submitting: false, progress: 100, progressText: '', result: action.answer };
    case 'importFailed':
      return { ...state, submitting: false, progress: 0, progressText: '', fileError: action.text };
  }
}

export const IMPORT_STARTED = 'Procesando filas y guardando en el sistema…';

/** Each phase of the import: where its span of the bar starts and ends, and its Spanish. */
const PHASES: Record<string, { from: number; to: number; text: (done: number, total: number) => string }> = {
  reading: { from: 10, to: 15, text: () => 'Leyendo el archivo…' },
  analysing: { from: 15, to: 30, text: (done, total) => (total > 0 ? `Analizando ${done} de ${total} filas` : 'Analizando las filas…') },
  writing: { from: 30, to: 90, text: (done, total) => (total > 0 ? `Escribiendo ${done} de ${total}` : 'Escribiendo…') },
  verifying: { from: 90, to: 99, text: () => 'Verificando lo guardado…' },
};

/**
 * The bar's value and the text of a progress event, or null for a phase the page does not
 * know. Counts outside 0..total are held to it.
 */
export function importProgressView(event: ImportProgressEvent): { percent: number; text: string } | null {
  const phase = event.phase ? PHASES[event.phase] : undefined;
  if (!phase) return null;
  const total = Math.max(0, Math.trunc(Number(event.total) || 0));
  const done = Math.min(total, Math.max(0, Math.trunc(Number(event.completed) || 0)));
  const share = total > 0 ? done / total : 0;
  return { percent: Math.round(phase.from + (phase.to - phase.from) * share), text: phase.text(done, total) };
}

/** The fee: an amount above 0 (checked on "Validar"; none typed reads as 0). */
const FEE_RULES: MoneyRules = { required: false, positive: true };

/** A fee that is an amount above 0. */
export function feeIsValid(fee: string): boolean {
  return fee.trim() !== '' && readMoney(fee, FEE_RULES).ok;
}

/** The typed fee in whole cents (0 when none is typed). */
export function feeCents(fee: string): number {
  return fee.trim() === '' ? 0 : moneyCents(fee, FEE_RULES);
}

/** The dry run's and the import's request. */
export function importRequest(state: ImportState): ImportRequest {
  return {
    fileBase64: state.content,
    defaultMonthlyFeeCents: feeCents(state.options.fee),
    splitStartMonth: Number(state.options.splitMonth),
    targetYear: state.options.targetYear,
    overwriteExisting: state.options.overwrite,
  };
}

/** "Validar": a read workbook, a typed fee, no import and no dry run under way. */
export function canValidate(state: ImportState): boolean {
  return !!state.content && state.options.fee.trim() !== '' && !state.submitting && state.phase !== 'validating';
}

/** "Importar": a dry run without errors held for the current options and file. */
export function canImport(state: ImportState): boolean {
  const clean = state.phase === 'validated' && !!state.validation && state.validation.errors.length === 0;
  return clean && !!state.content && state.options.fee.trim() !== '' && !state.submitting;
}

/** The error box: the file's error, else the dry run's. */
export function shownError(state: ImportState): string {
  return state.fileError || state.validationError;
}

/** The four years the page offers: two back, this one and the next. */
export function importYears(currentYear: number): number[] {
  return [currentYear - 2, currentYear - 1, currentYear, currentYear + 1];
}
