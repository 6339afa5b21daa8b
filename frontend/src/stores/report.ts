// The three report stores (collection report, income statement, account statement), all of
// one shape: each starts a generation, follows its events for the whole life of the
// interface, cancels it, saves its workbook and holds its outcome. The reports page, the
// account-statement strip of the payments page and the background task panel read them.
// Events of a generation started in another community, or arriving while the store is not
// generating, change nothing.

import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { onEvent } from '../lib/bridge';
import { acceptJobEvent, recordJob } from '../lib/jobGuard';
import { registerJobStore } from '../lib/jobStores';
import { base64Bytes, saveFile } from '../lib/download';
import { storeTextOr } from '../lib/errorText';
import { rejectionText } from '../lib/signOut';
import { sessionToken } from '../lib/session';
import {
  ReportController,
  type AccountStatementPeriod,
  type GenerationAnswer,
  type ReportErrorEvent,
  type ReportPeriod,
  type ReportProgressEvent,
  type ReportReadyEvent,
} from '../lib/calls/report';

export type ReportPhase = 'idle' | 'generating' | 'ready' | 'error';

export const XLSX_CONTENT_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
export const UNKNOWN_GENERATION_ERROR = 'Error desconocido en la generación del reporte';
/** The back end's refusal of an e-mail for a ready report it no longer holds. */
export const REPORT_NOT_HELD = 'el reporte ya no está disponible: genérelo de nuevo';
/** What a card says then. */
export const REPORT_NOT_HELD_NOTICE = 'Este reporte ya no está disponible para enviar por correo. Genérelo de nuevo.';

/** The refusal of an e-mail for a report the back end no longer holds. */
export class ReportNotHeldError extends Error {
  constructor() {
    super(REPORT_NOT_HELD_NOTICE);
    this.name = 'ReportNotHeldError';
  }
}

export interface ReportState<Period> {
  phase: ReportPhase;
  percentage: number;
  error: string | null;
  file: ReportReadyEvent | null;
  generationId: string | null;
  /** The back end no longer holds the ready report: it can be downloaded but not e-mailed. */
  notHeld: boolean;

  generate: (period: Period) => Promise<void>;
  /** A new generation of the period followed last. */
  regenerate: () => Promise<void>;
  cancel: () => Promise<void>;
  download: () => void;
  reset: () => void;
  setProgress: (percentage: number) => void;
  setReady: (payload: ReportReadyEvent) => void;
  setError: (text: string) => void;
}

export type ReportStore<Period> = UseBoundStore<StoreApi<ReportState<Period>>>;

interface ReportStoreConfig<Period> {
  /** The job-store registry's name. */
  name: string;
  /** The prefix of the store's event names ("report", "income", "account"). */
  events: string;
  defaultFileName: string;
  start: (period: Period) => Promise<GenerationAnswer>;
}

const initial = {
  phase: 'idle' as ReportPhase,
  percentage: 0,
  error: null,
  file: null,
  generationId: null,
  notHeld: false,
};

function createReportStore<Period>(config: ReportStoreConfig<Period>): ReportStore<Period> {
  /** The period of the generation followed last, for generating it again. */
  let lastPeriod: Period | null = null;
  const store = create<ReportState<Period>>()((set, get) => ({
    ...initial,
    generate: async (period) => {
      if (!sessionToken()) return;
      lastPeriod = period;
      set({ phase: 'generating', percentage: 0, error: null, file: null, generationId: null, notHeld: false });
      try {
        const answer = await config.start(period);
        recordJob(answer.generationId);
        set({ generationId: answer.generationId });
      } catch (err) {
        set({ phase: 'error', error: storeTextOr(err, UNKNOWN_GENERATION_ERROR) });
      }
    },
    regenerate: async () => {
      if (lastPeriod !== null) await get().generate(lastPeriod);
    },
    cancel: async () => {
      const { generationId } = get();
      if (!sessionToken() || !generationId) return;
      try {
        await ReportController.CancelGeneration({ generationId });
        set({ phase: 'idle', percentage: 0, error: null, generationId: null });
      } catch (err) {
        set({ phase: 'error', error: `Error al cancelar: ${storeTextOr(err, 'error desconocido')}` });
      }
    },
    download: () => {
      const { file } = get();
      if (!file?.fileBase64) return;
      saveFile(base64Bytes(file.fileBase64), file.fileName || config.defaultFileName, XLSX_CONTENT_TYPE);
    },
    reset: () => set({ ...initial }),
    setProgress: (percentage) => set({ phase: 'generating', percentage, error: null }),
    setReady: (payload) => set({ phase: 'ready', percentage: 100, file: payload, error: null, notHeld: false }),
    setError: (text) => set({ phase: 'error', error: text }),
  }));

  /** The common first steps of every listener: present, of the active community, followed. */
  const follows = (payload: unknown): payload is { generationId: string } => {
    if (!payload || typeof payload !== 'object') return false;
    const id = (payload as { generationId?: string }).generationId;
    if (!acceptJobEvent(id)) return false;
    return store.getState().phase === 'generating';
  };

  registerJobStore({
    name: config.name,
    kind: 'report',
    reset: () => store.getState().reset(),
    running: () => store.getState().phase === 'generating',
    source: { getState: store.getState, subscribe: store.subscribe, cancel: () => store.getState().cancel() },
    listen: () => {
      onEvent(`${config.events}:progress`, (payload) => {
        if (!follows(payload)) return;
        store.getState().setProgress((payload as ReportProgressEvent).percentage ?? 0);
      });
      onEvent(`${config.events}:ready`, (payload) => {
        if (!follows(payload)) return;
        store.getState().setReady(payload as ReportReadyEvent);
      });
      onEvent(`${config.events}:error`, (payload) => {
        if (!follows(payload)) return;
        const text = (payload as ReportErrorEvent).error;
        store.getState().setError(text ? storeTextOr(text, UNKNOWN_GENERATION_ERROR) : UNKNOWN_GENERATION_ERROR);
      });
    },
  });
  return store;
}

export const useCollectionReportStore = createReportStore<ReportPeriod>({
  name: 'collectionReport',
  events: 'report',
  defaultFileName: 'estado_cobranza.xlsx',
  start: (period) => ReportController.GenerateDelinquencyReport(period),
});

export const useIncomeStatementStore = createReportStore<ReportPeriod>({
  name: 'incomeStatement',
  events: 'income',
  defaultFileName: 'estado_resultados.xlsx',
  start: (period) => ReportController.GenerateIncomeStatement(period),
});

export const useAccountStatementStore = createReportStore<AccountStatementPeriod>({
  name: 'accountStatement',
  events: 'account',
  defaultFileName: 'estado_cuenta.xlsx',
  start: (period) => ReportController.GenerateAccountStatement(period),
});

/**
 * E-mails the store's ready report to the address: the back end sends the generation's own
 * e-mail HTML and workbook. Rejects when nothing is ready or the call is refused; when the
 * back end no longer holds the report, the store notes it and the rejection is a
 * ReportNotHeldError.
 */
export async function sendReadyReport<Period>(store: ReportStore<Period>, email: string, subject: string) {
  const { file, generationId } = store.getState();
  const id = file?.generationId || generationId;
  if (!id) throw new Error('No hay un reporte listo para enviar.');
  try {
    return await ReportController.SendReportByEmail({ generationId: id, email, subject });
  } catch (err) {
    if (!rejectionText(err).includes(REPORT_NOT_HELD)) throw err;
    if (store.getState().generationId === generationId) store.setState({ notHeld: true });
    throw new ReportNotHeldError();
  }
}
