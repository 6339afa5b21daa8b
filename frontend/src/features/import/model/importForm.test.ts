import { describe, expect, it } from 'vitest';
import type { ImportProgressEvent, ValidateImportAnswer } from '../../../lib/calls/paymentImport';
import {
  FEE_REFUSED,
  FILE_SIZE_REFUSED,
  FILE_TYPE_REFUSED,
  MAX_FILE_BYTES,
  canImport,
  canValidate,
  feeCents,
  feeIsValid,
  importProgressView,
  importReducer,
  importRequest,
  initialImportState,
  shownError,
  type ImportAction,
  type ImportState,
} from './importForm';

const answer = (extra: Partial<ValidateImportAnswer> = {}) =>
  ({ errors: [], warnings: [], incompleteHouses: [], preview: { targetYear: 2025 }, ...extra }) as ValidateImportAnswer;

function run(...actions: ImportAction[]): ImportState {
  return actions.reduce(importReducer, initialImportState(2025));
}

const ready: ImportAction[] = [
  { type: 'fileChosen', file: { name: 'Pagos.XLSX', size: 10 } },
  { type: 'fileRead', content: 'data:x;base64,UEs=' },
  { type: 'option', options: { fee: '120.5' } },
  { type: 'validating' },
  { type: 'validated', answer: answer() },
];

describe('the import page state', () => {
  it('asks for a new dry run after any change of an option or of the file', () => {
    const validated = run(...ready);
    expect(canImport(validated)).toBe(true);
    const changes: ImportAction[] = [
      { type: 'option', options: { targetYear: 2024 } },
      { type: 'option', options: { splitMonth: '3' } },
      { type: 'option', options: { overwrite: true } },
      { type: 'option', options: { fee: '130' } },
      { type: 'fileChosen', file: { name: 'otro.xlsx', size: 10 } },
      { type: 'fileChosen', file: { name: 'otro.csv', size: 10 } },
      { type: 'fileCleared' },
    ];
    for (const change of changes) {
      const after = importReducer(validated, change);
      expect(after.phase, JSON.stringify(change)).toBe('idle');
      expect(after.validation, JSON.stringify(change)).toBeNull();
      expect(canImport(after), JSON.stringify(change)).toBe(false);
    }
  });

  it('refuses other files and larger ones, keeping the file held before', () => {
    const held = run(...ready.slice(0, 2));
    const cases: [string, number, string][] = [
      ['pagos.csv', 10, FILE_TYPE_REFUSED],
      ['pagos.xlsx', MAX_FILE_BYTES + 1, FILE_SIZE_REFUSED],
    ];
    for (const [name, size, text] of cases) {
      const after = importReducer(held, { type: 'fileChosen', file: { name, size } });
      expect(shownError(after)).toBe(text);
      expect(after.file?.name).toBe('Pagos.XLSX');
      expect(after.content).toBe(held.content);
    }
    const taken = importReducer(held, { type: 'fileChosen', file: { name: 'nuevo.xlsx', size: MAX_FILE_BYTES } });
    expect(taken.file?.name).toBe('nuevo.xlsx');
    expect(taken.content).toBe('');
    expect(canValidate(taken)).toBe(false);
  });

  it('sends the fee in whole cents and the options as chosen', () => {
    expect(importRequest(run(...ready, { type: 'option', options: { splitMonth: '2', overwrite: true } }))).toEqual({
      fileBase64: 'data:x;base64,UEs=',
      defaultMonthlyFeeCents: 12050,
      splitStartMonth: 2,
      targetYear: 2025,
      overwriteExisting: true,
    });
    expect(importRequest(run()).defaultMonthlyFeeCents).toBe(0);
  });

  it('holds the import back while the dry run has errors, and clears it once imported', () => {
    expect(canImport(run(...ready.slice(0, 4), { type: 'validated', answer: answer({ errors: [{ index: 0, code: 'X', message: '' }] }) }))).toBe(false);
    expect(shownError(run(...ready.slice(0, 3), { type: 'feeRefused' }))).toBe(FEE_REFUSED);
    const importing = run(...ready, { type: 'importing' });
    expect(importing.progress).toBe(10);
    expect(canValidate(importing)).toBe(false);
    expect(canImport(importing)).toBe(false);
    const done = importReducer(importing, { type: 'imported', answer: { total: 1, succeeded: 1, failed: 0, items: [] } });
    expect([done.phase, done.progress, done.submitting, done.validation]).toEqual(['idle', 100, false, null]);
    const failed = importReducer(importing, { type: 'importFailed', text: 'no' });
    expect([failed.phase, failed.progress, failed.submitting, shownError(failed)]).toEqual(['validated', 0, false, 'no']);
  });

  it('moves the bar through the phases with their counts, never back, only while importing', () => {
    const importing = run(...ready, { type: 'importing' });
    expect(importing.progressText).toBe('Procesando filas y guardando en el sistema…');
    const steps: [ImportProgressEvent, number, string][] = [
      [{ phase: 'reading', completed: 0, total: 0 }, 10, 'Leyendo el archivo…'],
      [{ phase: 'analysing', completed: 0, total: 400 }, 15, 'Analizando 0 de 400 filas'],
      [{ phase: 'analysing', completed: 400, total: 400 }, 30, 'Analizando 400 de 400 filas'],
      [{ phase: 'writing', completed: 120, total: 400 }, 48, 'Escribiendo 120 de 400'],
      [{ phase: 'writing', completed: 400, total: 400 }, 90, 'Escribiendo 400 de 400'],
      [{ phase: 'verifying', completed: 0, total: 0 }, 90, 'Verificando lo guardado…'],
    ];
    let state = importing;
    for (const [event, percent, text] of steps) {
      state = importReducer(state, { type: 'importProgress', event });
      expect([state.progress, state.progressText]).toEqual([percent, text]);
    }
    // Counts beyond the total are held to it; an unknown phase changes nothing.
    expect(importProgressView({ phase: 'writing', completed: 900, total: 400 })).toEqual({ percent: 90, text: 'Escribiendo 400 de 400' });
    expect(importReducer(state, { type: 'importProgress', event: { phase: 'other', completed: 1, total: 2 } })).toBe(state);
    // A late event after the answer leaves the finished import alone.
    const done = importReducer(state, { type: 'imported', answer: { total: 1, succeeded: 1, failed: 0, items: [] } });
    expect(importReducer(done, { type: 'importProgress', event: { phase: 'writing', completed: 1, total: 2 } })).toBe(done);
  });

  it.each([
    ['120.5', true, 12050],
    ['1,250.50', true, 125050],
    ['', false, 0],
    ['0', false, null],
    ['-5', false, null],
    ['1e9', false, null],
    ['12.345', false, null],
    ['1,000,000,000.01', false, null],
  ])('a typed fee of "%s" is taken: %s, in cents %s', (fee, valid, cents) => {
    expect(feeIsValid(fee)).toBe(valid);
    if (cents === null) expect(() => feeCents(fee)).toThrow();
    else expect(feeCents(fee)).toBe(cents);
  });
});
