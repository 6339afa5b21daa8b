// The self-update in the interface: the check at start, the banner, the screen that
// blocks the application when the update is forced, the result card and the restart
// dialog. The download's progress and outcome arrive as "update:" events. The program
// restarts only when the user presses "Reiniciar Ahora".

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { AlertTriangle, Loader2, X, XCircle } from 'lucide-react';
import { toast } from 'sonner';
import { Button } from '../ui/button';
import { Dialog } from '../Dialog';
import { InCorner } from '../Corner';
import { App as AppCalls, type UpdateResult } from '../../lib/calls/app';
import { onEvent, waitForBridge } from '../../lib/bridge';
import { runningJobCount } from '../../lib/jobStores';

export type UpdateState = 'idle' | 'downloading' | 'ready' | 'error';

export const NO_LINK_TEXT =
  'No hay enlace de descarga para esta plataforma. El manifiesto de actualización no incluye Linux.';
const LOADING_TEXT = 'Descargando actualización… Te avisaremos cuando esté lista.';
const DOWNLOAD_ERROR = 'Error al descargar la actualización.';
const START_ERROR = 'Error al iniciar la descarga. Verifica tu conexión e intenta de nuevo.';
const START_UNKNOWN = 'Error desconocido al iniciar la descarga.';
const READY_TEXT = 'La nueva versión se descargó correctamente. Reiniciá la aplicación para aplicar los cambios.';

/** The restart dialog's warning while background jobs run (they are cancelled on restart). */
export function runningJobsText(n: number): string {
  return n === 1
    ? 'Hay 1 tarea en segundo plano en curso: se cancelará al reiniciar.'
    : `Hay ${n} tareas en segundo plano en curso: se cancelarán al reiniciar.`;
}

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** The update part of the application root; renders `children` unless the update is forced. */
export function UpdateScreens({ children }: { children: ReactNode }) {
  const [check, setCheck] = useState<UpdateResult | null>(null);
  const [state, setState] = useState<UpdateState>('idle');
  const [progress, setProgress] = useState(0);
  const [errorText, setErrorText] = useState('');
  const [installer, setInstaller] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [starting, setStarting] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const loadingToast = useRef<string | number | null>(null);
  // Set when the download's outcome ("ready" or "error") arrives; a fast download can end
  // before the start's busy time is over, and its outcome must then stand.
  const settled = useRef(false);

  const closeLoading = () => {
    if (loadingToast.current !== null) toast.dismiss(loadingToast.current);
    loadingToast.current = null;
  };

  useEffect(() => {
    let alive = true;
    const stops: (() => void)[] = [];
    void waitForBridge().then(() => {
      if (!alive) return;
      stops.push(onEvent('update:progress', (p) => {
        const { downloaded, total } = (p ?? {}) as { downloaded?: number; total?: number };
        if (typeof total === 'number' && total > 0 && typeof downloaded === 'number') {
          setProgress(Math.round((downloaded / total) * 100));
        }
      }));
      stops.push(onEvent('update:status', (s) => {
        if (s === 'ready') {
          settled.current = true;
          closeLoading();
          setState('ready');
          setProgress(100);
          setDialogOpen(true);
        } else if (s === 'error') {
          settled.current = true;
          closeLoading();
          toast.error(DOWNLOAD_ERROR);
          setState('error');
        } else if (s === 'downloading') {
          setErrorText('');
        }
      }));
      stops.push(onEvent('update:error', (text) => {
        settled.current = true;
        closeLoading();
        toast.error(DOWNLOAD_ERROR);
        setErrorText(typeof text === 'string' ? text : '');
      }));
      stops.push(onEvent('update:path', (path) => {
        if (typeof path === 'string') setInstaller(path);
      }));
      AppCalls.CheckForUpdates().then(
        (r) => alive && setCheck(r),
        (err) => console.error('update check failed', err),
      );
    });
    return () => {
      alive = false;
      stops.forEach((stop) => stop());
    };
  }, []);

  const startDownload = useCallback(
    async (minBusyMs: number) => {
      if (!check) return;
      if (!check.downloadUrl) {
        setState('error');
        setErrorText(NO_LINK_TEXT);
        return;
      }
      setStarting(true);
      settled.current = false;
      const began = Date.now();
      loadingToast.current = toast.loading(LOADING_TEXT);
      try {
        await AppCalls.StartUpdateDownload(check.downloadUrl, check.sha256 ?? '');
        const left = minBusyMs - (Date.now() - began);
        if (left > 0) await wait(left);
        setDismissed(true);
        if (!settled.current) {
          setState('downloading');
          setErrorText('');
        }
      } catch (err) {
        closeLoading();
        toast.error(START_ERROR);
        setState('error');
        setErrorText(err instanceof Error ? err.message : START_UNKNOWN);
      } finally {
        setStarting(false);
      }
    },
    [check],
  );

  /** Retry: back to "idle" with no error and no progress, then a new start. */
  const retry = useCallback(() => {
    setState('idle');
    setErrorText('');
    setProgress(0);
    void startDownload(1200);
  }, [startDownload]);

  const restart = useCallback(() => {
    setDialogOpen(false);
    AppCalls.ApplyUpdateAndRestart(installer ?? '').catch((err) => console.error('restart failed', err));
  }, [installer]);

  if (check?.forceUpgrade) {
    return (
      <ForcedUpdate
        version={check.latestVersion}
        state={state}
        progress={progress}
        errorText={errorText}
        starting={starting}
        onStart={() => {
          if (starting) return;
          if (state === 'idle') void startDownload(1200);
          else if (state === 'error') retry();
        }}
        onRestart={restart}
      />
    );
  }

  return (
    <>
      {check?.updateAvailable && !dismissed && state === 'idle' && (
        <div role="status" className="flex items-center gap-3 bg-amber-100 px-4 py-2 text-sm text-amber-900">
          <AlertTriangle className="size-4" aria-hidden />
          <span className="flex-1">
            Nueva versión disponible (<strong>v{check.latestVersion}</strong>). Hay mejoras y correcciones de errores.
          </span>
          <Button size="sm" disabled={starting} onClick={() => void startDownload(1500)}>
            {starting ? (
              <>
                <Loader2 className="size-4 animate-spin" aria-hidden /> Descargando...
              </>
            ) : (
              'Actualizar'
            )}
          </Button>
          <Button size="icon" variant="ghost" aria-label="Descartar" disabled={starting} onClick={() => setDismissed(true)}>
            <X className="size-4" aria-hidden />
          </Button>
        </div>
      )}
      {children}
      {state === 'error' && (
        <InCorner order={2}>
          <div role="alert" className="w-80 rounded-lg border bg-white p-4 shadow-lg">
            <div className="flex items-start gap-2">
              <XCircle className="size-5 text-red-600" aria-hidden />
              <div className="min-w-0 flex-1">
                <p className="font-medium">Error al descargar actualización</p>
                {errorText && <p className="truncate text-sm text-gray-600">{errorText}</p>}
                <p className="text-sm text-gray-600">Verifica tu conexión e intenta de nuevo.</p>
                <Button size="sm" className="mt-2" onClick={retry}>
                  Reintentar
                </Button>
              </div>
              <Button
                size="icon"
                variant="ghost"
                aria-label="Cerrar"
                onClick={() => {
                  setDismissed(true);
                  setState('idle');
                }}
              >
                <X className="size-4" aria-hidden />
              </Button>
            </div>
          </div>
        </InCorner>
      )}
      {state === 'ready' && !dialogOpen && (
        <InCorner order={2}>
          <button
            type="button"
            onClick={() => setDialogOpen(true)}
            className="flex items-center gap-2 rounded-full bg-white px-4 py-2 text-sm shadow-lg"
          >
            <span className="size-2 animate-pulse rounded-full bg-green-500" aria-hidden /> Actualización pendiente
          </button>
        </InCorner>
      )}
      <Dialog
        open={state === 'ready' && dialogOpen}
        onOpenChange={setDialogOpen}
        onDismiss={() => setDialogOpen(false)}
        title="Actualización Lista"
        description={READY_TEXT}
      >
        {dialogOpen && runningJobCount() > 0 && (
          <p role="alert" className="mb-3 rounded bg-amber-50 p-2 text-sm text-amber-900">
            {runningJobsText(runningJobCount())}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={() => setDialogOpen(false)}>
            Más tarde
          </Button>
          <Button onClick={restart}>Reiniciar Ahora</Button>
        </div>
      </Dialog>
    </>
  );
}

interface ForcedProps {
  version: string;
  state: UpdateState;
  progress: number;
  errorText: string;
  starting: boolean;
  onStart: () => void;
  onRestart: () => void;
}

function ForcedUpdate({ version, state, progress, errorText, starting, onStart, onRestart }: ForcedProps) {
  useEffect(() => {
    const block = (e: KeyboardEvent) => {
      if (e.key === 'Escape') e.preventDefault();
    };
    window.addEventListener('keydown', block, true);
    return () => window.removeEventListener('keydown', block, true);
  }, []);
  return (
    <div role="dialog" aria-modal="true" className="fixed inset-0 z-[100] flex items-center justify-center bg-slate-900">
      <div className="w-full max-w-md rounded-xl bg-white p-6 text-center shadow-xl">
        {state === 'idle' && (
          <>
            <h1 className="text-lg font-semibold">Actualización necesaria</h1>
            <p className="mt-2 text-sm text-gray-600">
              La versión <strong>v{version}</strong> incluye cambios importantes para el funcionamiento del sistema.
              Descargala para seguir usando Tolvia con normalidad.
            </p>
            <Button className="mt-4" disabled={starting} onClick={onStart}>
              {starting ? (
                <>
                  <Loader2 className="size-4 animate-spin" aria-hidden /> Iniciando descarga...
                </>
              ) : (
                'Descargar e Instalar'
              )}
            </Button>
          </>
        )}
        {state === 'downloading' && (
          <>
            <h1 className="text-lg font-semibold">Descargando actualización</h1>
            <div className="mt-4 h-2 overflow-hidden rounded bg-gray-200" role="progressbar" aria-valuenow={progress}>
              {progress === 0 ? (
                <div className="h-full w-full animate-pulse bg-blue-300" />
              ) : (
                <div className="h-full bg-blue-600" style={{ width: `${progress}%` }} />
              )}
            </div>
            {progress > 0 && <p className="mt-2 text-sm">{progress}%</p>}
          </>
        )}
        {state === 'ready' && (
          <>
            <h1 className="text-lg font-semibold">Actualización lista</h1>
            <p className="mt-2 text-sm text-gray-600">{READY_TEXT}</p>
            <Button className="mt-4" onClick={onRestart}>
              Reiniciar Ahora
            </Button>
          </>
        )}
        {state === 'error' && (
          <>
            <h1 className="text-lg font-semibold">No se pudo descargar</h1>
            <p className="mt-2 text-sm text-gray-600">
              {errorText || 'Verifica tu conexión a internet e intentá de nuevo.'}
            </p>
            <Button className="mt-4" disabled={starting} onClick={onStart}>
              {starting ? <Loader2 className="size-4 animate-spin" aria-hidden /> : null} Reintentar
            </Button>
          </>
        )}
      </div>
    </div>
  );
}
