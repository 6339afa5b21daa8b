// The three report stores (collection report, income statement, account statement), all of
// one shape: each starts a generation, follows its events for the whole life of the
// interface, cancels it, saves its workbook and holds its outcome. The reports page, the
// account-statement strip of the payments page and the background task panel read them.
// Events of a generation started in another community or session, of any generation but
// the one followed, or arriving while the store is not generating, change nothing.
//
// A store follows one generation at a time (lib/followedJob.ts). Cancelling takes effect at
// once, also before the generate call has answered: the store is idle again, the back end's
// generation is cancelled as soon as its identifier is known, and nothing the call or the
// generation answers later brings it back. A reset (sign-out, community switch, "Nuevo")
// leaves the generation the same way, without cancelling it. Events can arrive before the generate call's answer names the
// generation; the store keeps the latest of each until then and applies those of its own.

import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { toast } from '../lib/notices';
import { onEvent } from '../lib/bridge';
import { followJob, type FollowedJob, type JobAnswer } from '../lib/followedJob';
import { acceptJobEvent, isActiveCommunityJob } from '../lib/jobGuard';
import { registerJobStore } from '../lib/jobStores';
import { base64Bytes, saveFile } from '../lib/download';
import { storeTextOr } from '../lib/errorText';
import { rejectionText } from '../lib/signOut';
import { NoSessionError, sessionToken } from '../lib/session';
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
/** The notice of a download the back end refused because it no longer holds the report. */
export const DOWNLOAD_NOT_HELD_NOTICE = 'Este reporte ya no está disponible para descargar. Genérelo de nuevo.';
/** The notice of any other refused download. */
export const DOWNLOAD_FAILED_NOTICE = 'No se pudo descargar el reporte. Intente de nuevo.';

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
  /** The back end no longer holds the ready report: it can be neither downloaded nor e-mailed. */
  notHeld: boolean;

  generate: (period: Period) => Promise<void>;
  /** A new generation of the period followed last. */
  regenerate: () => Promise<void>;
  cancel: () => Promise<void>;
  /** Fetches the ready workbook from the back end and saves it; never rejects. */
  download: () => Promise<void>;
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

/** What a generation reported before its identifier was known: its latest progress and its outcome. */
interface Early {
  percentage?: number;
  ready?: ReportReadyEvent;
  error?: string;
}

/** How many generations' early events are kept at most while an answer is awaited. */
const EARLY_LIMIT = 8;

function createReportStore<Period>(config: ReportStoreConfig<Period>): ReportStore<Period> {
  /** The period of the generation followed last, for generating it again. */
  let lastPeriod: Period | null = null;
  /** The generation the store follows (one press of "Generar Excel" or "Nuevo"), while it follows one. */
  let current: FollowedJob<GenerationAnswer> | null = null;
  /** The generation cancelled last, while nothing else has happened to the store since. */
  let lastCancelled: FollowedJob<GenerationAnswer> | null = null;
  /** Events by generation, seen while the current generation's identifier was not yet known. */
  const early = new Map<string, Early>();

  const leave = () => {
    current?.leave();
    current = null;
    lastCancelled = null;
    early.clear();
  };

  const errorText = (text: string | undefined) =>
    text ? storeTextOr(text, UNKNOWN_GENERATION_ERROR) : UNKNOWN_GENERATION_ERROR;

  const cancelInBackEnd = (generationId: string) => ReportController.CancelGeneration({ generationId });

  const store = create<ReportState<Period>>()((set, get) => ({
    ...initial,
    generate: async (period) => {
      if (!sessionToken()) return;
      lastPeriod = period;
      leave();
      const job = followJob(() => config.start(period), { idOf: (answer) => answer.generationId });
      current = job;
      set({ phase: 'generating', percentage: 0, error: null, file: null, generationId: null, notHeld: false });
      let got: JobAnswer<GenerationAnswer>;
      try {
        got = await job.answer;
      } catch (err) {
        if (current === job) {
          leave();
          set({ phase: 'error', error: storeTextOr(err, UNKNOWN_GENERATION_ERROR) });
        }
        return;
      }
      // Left meanwhile (cancelled, reset, another generation, a sign-out): nothing changes here.
      if (got.kind === 'left' || current !== job) return;
      const generationId = got.answer.generationId;
      set({ generationId });
      const seen = early.get(generationId);
      early.clear();
      if (!seen || !isActiveCommunityJob(generationId)) return;
      if (seen.ready) get().setReady(seen.ready);
      else if (seen.error !== undefined) get().setError(errorText(seen.error));
      else if (seen.percentage !== undefined) get().setProgress(seen.percentage);
    },
    regenerate: async () => {
      if (lastPeriod !== null) await get().generate(lastPeriod);
    },
    cancel: async () => {
      const job = current;
      if (!sessionToken() || !job || get().phase !== 'generating') return;
      // Before the answer the generation is cancelled when its identifier arrives.
      const cancelled = job.leave(cancelInBackEnd);
      leave();
      lastCancelled = job;
      set({ phase: 'idle', percentage: 0, error: null, generationId: null });
      if (!cancelled) return;
      try {
        await cancelled;
      } catch (err) {
        // Told only while nothing else happened to the store since (no new generation, no
        // reset, no sign-out): for example the generation had already finished.
        if (lastCancelled === job && job.ownersWindow()) {
          set({ phase: 'error', error: `Error al cancelar: ${storeTextOr(err, 'error desconocido')}` });
        }
      }
    },
    download: async () => {
      const { file, phase } = get();
      if (phase !== 'ready' || !file?.generationId) return;
      const generationId = file.generationId;
      let answer: { fileName: string; fileBase64: string };
      try {
        answer = await ReportController.DownloadReport({ generationId });
      } catch (err) {
        if (get().file?.generationId !== generationId) return;
        if (rejectionText(err).includes(REPORT_NOT_HELD)) {
          set({ notHeld: true });
          toast.error(DOWNLOAD_NOT_HELD_NOTICE);
        } else if (!(err instanceof NoSessionError)) {
          toast.error(DOWNLOAD_FAILED_NOTICE);
        }
        return;
      }
      // Saved only while the store still shows that report (not after a sign-out or "Nuevo").
      if (get().file?.generationId !== generationId || !answer.fileBase64) return;
      saveFile(base64Bytes(answer.fileBase64), answer.fileName || config.defaultFileName, XLSX_CONTENT_TYPE);
    },
    reset: () => {
      leave();
      set({ ...initial });
    },
    setProgress: (percentage) => set({ phase: 'generating', percentage, error: null }),
    setReady: (payload) => set({ phase: 'ready', percentage: 100, file: payload, error: null, notHeld: false }),
    setError: (text) => set({ phase: 'error', error: text }),
  }));

  /**
   * The common first steps of every listener: present, of the active community and session,
   * and the followed generation's. Events that may be the awaited answer's are kept in `early`.
   */
  const follows = (payload: unknown, keep: (seen: Early) => void): payload is { generationId: string } => {
    if (!payload || typeof payload !== 'object') return false;
    const id = (payload as { generationId?: string }).generationId;
    if (!acceptJobEvent(id) || !id) return false;
    if (!current || store.getState().phase !== 'generating') return false;
    const followedId = current.id();
    if (followedId !== null) return followedId === id;
    if (early.has(id) || early.size < EARLY_LIMIT) {
      const seen = early.get(id) ?? {};
      keep(seen);
      early.set(id, seen);
    }
    return false;
  };

  registerJobStore({
    name: config.name,
    kind: 'report',
    reset: () => store.getState().reset(),
    running: () => store.getState().phase === 'generating',
    source: { getState: store.getState, subscribe: store.subscribe, cancel: () => store.getState().cancel() },
    listen: () => {
      onEvent(`${config.events}:progress`, (payload) => {
        const percentage = (payload as ReportProgressEvent | null)?.percentage ?? 0;
        if (!follows(payload, (seen) => (seen.percentage = percentage))) return;
        store.getState().setProgress(percentage);
      });
      onEvent(`${config.events}:ready`, (payload) => {
        if (!follows(payload, (seen) => (seen.ready ??= payload as ReportReadyEvent))) return;
        store.getState().setReady(payload as ReportReadyEvent);
      });
      onEvent(`${config.events}:error`, (payload) => {
        const text = (payload as ReportErrorEvent | null)?.error;
        if (!follows(payload, (seen) => (seen.error ??= text ?? ''))) return;
        store.getState().setError(errorText(text));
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
