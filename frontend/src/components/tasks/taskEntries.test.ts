import { describe, expect, it } from 'vitest';
import {
  dropExpired,
  finishedEntries,
  jobPage,
  nextExpiryDelay,
  phasesOf,
  runningEntries,
  type CommunicationSnapshot,
  type JobKind,
  type JobsSnapshot,
  type ReportSnapshot,
  type RunSnapshot,
} from './taskEntries';
import { emptyJobProgress } from '../../lib/jobProgress';

const report = (over: Partial<ReportSnapshot> = {}): ReportSnapshot => ({
  phase: 'idle',
  percentage: 0,
  error: null,
  file: null,
  ...over,
});
const runOf = (over: Partial<RunSnapshot> = {}): RunSnapshot => ({ ...emptyJobProgress<string>('idle'), ...over });
const comm = (over: Partial<CommunicationSnapshot> = {}): CommunicationSnapshot => ({
  phase: 'idle',
  sent: 0,
  failed: 0,
  total: 0,
  ...over,
});

function jobs(over: Partial<JobsSnapshot> = {}): JobsSnapshot {
  return {
    collectionReport: report(),
    incomeStatement: report(),
    accountStatement: report(),
    settlement: runOf(),
    bulkPayment: runOf(),
    communication: comm(),
    ...over,
  };
}

describe('running entries', () => {
  it.each<[string, Partial<JobsSnapshot>, object]>([
    [
      'collection report',
      { collectionReport: report({ phase: 'generating', percentage: 42.6 }) },
      { label: 'Generando reporte de cobranza...', percent: 43, cancellable: true, details: null },
    ],
    [
      'income statement',
      { incomeStatement: report({ phase: 'generating', percentage: 10 }) },
      { label: 'Generando estado de resultados...', percent: 10, cancellable: true, details: null },
    ],
    [
      'account statement',
      { accountStatement: report({ phase: 'generating', percentage: 0 }) },
      { label: 'Generando estado de cuenta...', percent: 0, cancellable: true, details: null },
    ],
    [
      'settlement, rounded percent and the current house',
      { settlement: runOf({ phase: 'settling', completed: 1, total: 3, currentResidence: 'A1', currentMonth: '2025-03' }) },
      { label: 'Liquidando pagos...', percent: 33, cancellable: false, details: '1 de 3 — Casa A1 (2025-03)' },
    ],
    [
      'settlement without a total',
      { settlement: runOf({ phase: 'settling' }) },
      { label: 'Liquidando pagos...', percent: 0, cancellable: false, details: '0 de 0 — Casa  ()' },
    ],
    [
      'bulk payment with a current house',
      { bulkPayment: runOf({ phase: 'registering', completed: 2, total: 3, currentResidence: 'B7', currentMonth: '2025-06' }) },
      { label: 'Registrando pagos...', percent: 67, cancellable: false, details: '2 de 3 — B7 (2025-06)' },
    ],
    [
      'bulk payment before the first house',
      { bulkPayment: runOf({ phase: 'registering', completed: 0, total: 8 }) },
      { label: 'Registrando pagos...', percent: 0, cancellable: false, details: '0 de 8' },
    ],
    [
      'communication starting, no total yet',
      { communication: comm({ phase: 'starting' }) },
      { label: 'Enviando comunicaciones...', percent: 0, cancellable: true, details: null },
    ],
    [
      'communication sending, failures count as processed',
      { communication: comm({ phase: 'sending', sent: 4, failed: 1, total: 6 }) },
      { label: 'Enviando comunicaciones...', percent: 83, cancellable: true, details: '5 de 6' },
    ],
    [
      'communication sending, unconfirmed count as processed',
      { communication: comm({ phase: 'sending', sent: 10, failed: 0, unconfirmed: 10, total: 40 }) },
      { label: 'Enviando comunicaciones...', percent: 50, cancellable: true, details: '20 de 40' },
    ],
    [
      'communication accepted',
      { communication: comm({ phase: 'accepted', total: 25 }) },
      { label: 'Enviando comunicaciones...', percent: 0, cancellable: true, details: '0 de 25' },
    ],
  ])('%s', (_name, over, expected) => {
    expect(runningEntries(jobs(over))).toEqual([expect.objectContaining(expected)]);
  });

  it('lists every running job in the fixed order and nothing that is not running', () => {
    const all = jobs({
      communication: comm({ phase: 'sending', total: 2 }),
      bulkPayment: runOf({ phase: 'registering', total: 2 }),
      settlement: runOf({ phase: 'settling', total: 2 }),
      accountStatement: report({ phase: 'generating' }),
      incomeStatement: report({ phase: 'generating' }),
      collectionReport: report({ phase: 'generating' }),
    });
    expect(runningEntries(all).map((e) => e.kind)).toEqual<JobKind[]>([
      'collectionReport',
      'incomeStatement',
      'accountStatement',
      'settlement',
      'bulkPayment',
      'communication',
    ]);
    const done = jobs({
      collectionReport: report({ phase: 'ready' }),
      incomeStatement: report({ phase: 'error' }),
      settlement: runOf({ phase: 'completed' }),
      bulkPayment: runOf({ phase: 'completed' }),
      communication: comm({ phase: 'aborted' }),
    });
    expect(runningEntries(done)).toEqual([]);
  });
});

describe('finished entries', () => {
  const idle = phasesOf(jobs());
  const was = (kind: JobKind, phase: string) => ({ ...idle, [kind]: phase });

  it.each<[string, JobKind, string, Partial<JobsSnapshot>, object]>([
    [
      'settlement with failures',
      'settlement',
      'settling',
      { settlement: runOf({ phase: 'completed', succeeded: 4, failed: 2, skipped: 1 }) },
      { label: 'Liquidación masiva', summary: '4 ok, 2 fallaron, 1 omitidos', hasError: true },
    ],
    [
      'settlement with some already settled',
      'settlement',
      'settling',
      { settlement: runOf({ phase: 'completed', succeeded: 5, skipped: 2 }) },
      { label: 'Liquidación masiva', summary: '5 mes(es) saldado(s), 2 ya estaban', hasError: false },
    ],
    [
      'settlement, all settled',
      'settlement',
      'settling',
      { settlement: runOf({ phase: 'completed', succeeded: 3 }) },
      { label: 'Liquidación masiva', summary: '3 mes(es) saldado(s)', hasError: false },
    ],
    [
      'settlement error with its first error',
      'settlement',
      'settling',
      { settlement: runOf({ phase: 'error', errors: ['tabla no disponible', 'otro'] }) },
      { label: 'Liquidación masiva', summary: 'tabla no disponible', hasError: true },
    ],
    [
      'settlement error without errors',
      'settlement',
      'settling',
      { settlement: runOf({ phase: 'error' }) },
      { label: 'Liquidación masiva', summary: 'Error desconocido', hasError: true },
    ],
    [
      'bulk payment with some already present',
      'bulkPayment',
      'registering',
      { bulkPayment: runOf({ phase: 'completed', succeeded: 3, skipped: 2 }) },
      { label: 'Registro masivo de pagos', summary: '3 pago(s) registrado(s), 2 ya existían', hasError: false },
    ],
    [
      'bulk payment, all registered',
      'bulkPayment',
      'registering',
      { bulkPayment: runOf({ phase: 'completed', succeeded: 3 }) },
      { label: 'Registro masivo de pagos', summary: '3 pago(s) registrado(s)', hasError: false },
    ],
    [
      'bulk payment with failures',
      'bulkPayment',
      'registering',
      { bulkPayment: runOf({ phase: 'completed', succeeded: 1, failed: 1, skipped: 0 }) },
      { label: 'Registro masivo de pagos', summary: '1 ok, 1 fallaron, 0 omitidos', hasError: true },
    ],
    [
      'bulk payment error',
      'bulkPayment',
      'registering',
      { bulkPayment: runOf({ phase: 'error', errors: ['sin conexión'] }) },
      { label: 'Registro masivo de pagos', summary: 'sin conexión', hasError: true },
    ],
    [
      'bulk payment error without errors',
      'bulkPayment',
      'registering',
      { bulkPayment: runOf({ phase: 'error' }) },
      { label: 'Registro masivo de pagos', summary: 'Error desconocido', hasError: true },
    ],
    [
      'communication completed',
      'communication',
      'sending',
      { communication: comm({ phase: 'completed', sent: 24, total: 24 }) },
      { label: 'Comunicaciones masivas', summary: '24 comunicación(es) enviada(s)', hasError: false },
    ],
    [
      'communication completed with failures',
      'communication',
      'accepted',
      { communication: comm({ phase: 'completed', sent: 24, failed: 1, total: 25 }) },
      { label: 'Comunicaciones masivas', summary: '24 ok, 1 fallaron', hasError: true },
    ],
    [
      'communication completed with unconfirmed',
      'communication',
      'sending',
      { communication: comm({ phase: 'completed', sent: 380, unconfirmed: 120, total: 500 }) },
      { label: 'Comunicaciones masivas', summary: '380 comunicación(es) enviada(s), 120 sin confirmar', hasError: true },
    ],
    [
      'communication completed with failures and unconfirmed',
      'communication',
      'sending',
      { communication: comm({ phase: 'completed', sent: 5, failed: 3, unconfirmed: 2, total: 10 }) },
      { label: 'Comunicaciones masivas', summary: '5 ok, 3 fallaron, 2 sin confirmar', hasError: true },
    ],
    [
      'communication failed to start',
      'communication',
      'starting',
      { communication: comm({ phase: 'failed' }) },
      { label: 'Comunicaciones masivas', summary: 'Error al enviar comunicaciones', hasError: true },
    ],
    [
      'communication aborted after some',
      'communication',
      'sending',
      { communication: comm({ phase: 'aborted', sent: 7, total: 20 }) },
      { label: 'Comunicaciones masivas', summary: 'Se enviaron 7 antes de cancelar.', hasError: false },
    ],
    [
      'communication aborted before any',
      'communication',
      'accepted',
      { communication: comm({ phase: 'aborted' }) },
      { label: 'Comunicaciones masivas', summary: 'Envío cancelado.', hasError: false },
    ],
    [
      'communication aborted with answers outstanding',
      'communication',
      'sending',
      { communication: comm({ phase: 'aborted', sent: 7, unconfirmed: 20, total: 40 }) },
      { label: 'Comunicaciones masivas', summary: 'Se enviaron 7 antes de cancelar. 20 sin confirmar.', hasError: false },
    ],
    [
      'communication aborted with none confirmed',
      'communication',
      'sending',
      { communication: comm({ phase: 'aborted', unconfirmed: 20, total: 20 }) },
      { label: 'Comunicaciones masivas', summary: 'Envío cancelado. 20 sin confirmar.', hasError: false },
    ],
    [
      'collection report ready with its file',
      'collectionReport',
      'generating',
      { collectionReport: report({ phase: 'ready', file: { fileName: 'cobranza_2025.xlsx' } }) },
      { label: 'Reporte de cobranza', summary: 'cobranza_2025.xlsx', hasError: false },
    ],
    [
      'collection report ready without a file name',
      'collectionReport',
      'generating',
      { collectionReport: report({ phase: 'ready', file: { fileName: '' } }) },
      { label: 'Reporte de cobranza', summary: 'Listo para descargar', hasError: false },
    ],
    [
      'collection report error',
      'collectionReport',
      'generating',
      { collectionReport: report({ phase: 'error', error: 'la fecha de inicio debe ser anterior a la fecha final' }) },
      { label: 'Reporte de cobranza', summary: 'la fecha de inicio debe ser anterior a la fecha final', hasError: true },
    ],
    [
      'income statement error without a text',
      'incomeStatement',
      'generating',
      { incomeStatement: report({ phase: 'error' }) },
      { label: 'Estado de resultados', summary: 'Error al generar', hasError: true },
    ],
    [
      'income statement ready',
      'incomeStatement',
      'generating',
      { incomeStatement: report({ phase: 'ready', file: { fileName: 'resultados.xlsx' } }) },
      { label: 'Estado de resultados', summary: 'resultados.xlsx', hasError: false },
    ],
    [
      'account statement ready',
      'accountStatement',
      'generating',
      { accountStatement: report({ phase: 'ready', file: null }) },
      { label: 'Estado de cuenta', summary: 'Listo para descargar', hasError: false },
    ],
    [
      'account statement error',
      'accountStatement',
      'generating',
      { accountStatement: report({ phase: 'error', error: 'Error al cancelar: liquidación' }) },
      { label: 'Estado de cuenta', summary: 'Error al cancelar: liquidación', hasError: true },
    ],
  ])('%s', (_name, kind, before, now, expected) => {
    expect(finishedEntries(was(kind, before), jobs(now), 1234)).toEqual([{ kind, at: 1234, ...expected }]);
  });

  it.each<[string, JobKind, string, Partial<JobsSnapshot>]>([
    ['a cancelled report (back to idle)', 'collectionReport', 'generating', { collectionReport: report() }],
    ['a reset settlement', 'settlement', 'settling', { settlement: runOf() }],
    ['a reset bulk run', 'bulkPayment', 'registering', { bulkPayment: runOf() }],
    ['a reset communication', 'communication', 'sending', { communication: comm() }],
    ['a completion already reported', 'bulkPayment', 'completed', { bulkPayment: runOf({ phase: 'completed', succeeded: 2 }) }],
    ['a report ready already', 'accountStatement', 'ready', { accountStatement: report({ phase: 'ready' }) }],
    ['a report still running', 'incomeStatement', 'generating', { incomeStatement: report({ phase: 'generating' }) }],
    ['a communication moving on', 'communication', 'accepted', { communication: comm({ phase: 'sending' }) }],
  ])('nothing for %s', (_name, kind, before, now) => {
    expect(finishedEntries(was(kind, before), jobs(now), 0)).toEqual([]);
  });

  it('two stores finishing in one change give two entries', () => {
    const before = { ...idle, bulkPayment: 'registering', communication: 'sending' };
    const now = jobs({
      bulkPayment: runOf({ phase: 'completed', succeeded: 2 }),
      communication: comm({ phase: 'completed', sent: 3, total: 3 }),
    });
    expect(finishedEntries(before, now, 5).map((e) => e.summary)).toEqual([
      '2 pago(s) registrado(s)',
      '3 comunicación(es) enviada(s)',
    ]);
  });
});

describe('lifetime and pages', () => {
  it('drops entries of 6 seconds or more and looks again just after the earliest expires', () => {
    const entries = [{ at: 1000 }, { at: 3000 }];
    expect(nextExpiryDelay(entries, 1000)).toBe(6100);
    expect(nextExpiryDelay(entries, 7100)).toBe(100);
    expect(nextExpiryDelay(entries, 20_000)).toBe(100);
    expect(dropExpired(entries, 6999)).toEqual(entries);
    expect(dropExpired(entries, 7100)).toEqual([{ at: 3000 }]);
    expect(nextExpiryDelay([{ at: 3000 }], 7100)).toBe(2000);
    expect(dropExpired(entries, 9000)).toEqual([]);
  });

  it.each<[JobKind, string]>([
    ['collectionReport', '/reports'],
    ['incomeStatement', '/reports'],
    ['accountStatement', '/payments'],
    ['communication', '/communications'],
    ['settlement', '/payments'],
    ['bulkPayment', '/payments'],
  ])('a finished %s leads to %s', (kind, path) => {
    expect(jobPage(kind)).toBe(path);
  });
});
