// What the update shows: the banner, the result card, the pending button, the restart
// dialog and the screen that blocks the application when the update is forced. Loaded only
// when one of them is shown (`UpdateScreens.tsx` holds the state and the events).

import { useEffect, useId } from 'react';
import { AlertTriangle, Loader2, X, XCircle } from 'lucide-react';
import { Button } from '../ui/button';
import { Dialog } from '../Dialog';
import { InCorner } from '../Corner';
import { runningJobCount } from '../../lib/jobStores';
import { READY_TEXT, runningJobsText, type UpdateState } from './updateTexts';

interface BannerProps {
  version: string;
  starting: boolean;
  onStart: () => void;
  onDismiss: () => void;
}

/** The strip across the top while an update is available. */
export function UpdateBanner({ version, starting, onStart, onDismiss }: BannerProps) {
  return (
    <div role="status" className="flex items-center gap-3 bg-amber-100 px-4 py-2 text-sm text-amber-900">
      <AlertTriangle className="size-4" aria-hidden />
      <span className="flex-1">
        Nueva versión disponible (<strong>v{version}</strong>). Hay mejoras y correcciones de errores.
      </span>
      <Button size="sm" disabled={starting} onClick={onStart}>
        {starting ? (
          <>
            <Loader2 className="size-4 animate-spin" aria-hidden /> Descargando...
          </>
        ) : (
          'Actualizar'
        )}
      </Button>
      <Button size="icon" variant="ghost" aria-label="Descartar" disabled={starting} onClick={onDismiss}>
        <X className="size-4" aria-hidden />
      </Button>
    </div>
  );
}

interface ResultProps {
  state: UpdateState;
  errorText: string;
  dialogOpen: boolean;
  setDialogOpen: (open: boolean) => void;
  onRetry: () => void;
  onClose: () => void;
  onRestart: () => void;
}

/** The result of a download: the error card, or the restart dialog and the pending button. */
export function UpdateResult({ state, errorText, dialogOpen, setDialogOpen, onRetry, onClose, onRestart }: ResultProps) {
  return (
    <>
      {state === 'error' && (
        <InCorner order={2}>
          <div role="alert" className="w-80 rounded-lg border bg-white p-4 shadow-lg">
            <div className="flex items-start gap-2">
              <XCircle className="size-5 text-red-600" aria-hidden />
              <div className="min-w-0 flex-1">
                <p className="font-medium">Error al descargar actualización</p>
                {errorText && <p className="truncate text-sm text-gray-600">{errorText}</p>}
                <p className="text-sm text-gray-600">Verifica tu conexión e intenta de nuevo.</p>
                <Button size="sm" className="mt-2" onClick={onRetry}>
                  Reintentar
                </Button>
              </div>
              <Button size="icon" variant="ghost" aria-label="Cerrar" onClick={onClose}>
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
          <Button onClick={onRestart}>Reiniciar Ahora</Button>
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

/** The screen over the whole window while a forced update is not installed. */
export function ForcedUpdate({ version, state, progress, errorText, starting, onStart, onRestart }: ForcedProps) {
  useEffect(() => {
    const block = (e: KeyboardEvent) => {
      if (e.key === 'Escape') e.preventDefault();
    };
    window.addEventListener('keydown', block, true);
    return () => window.removeEventListener('keydown', block, true);
  }, []);
  // The screen is named by its title, whichever of its states shows.
  const titleId = useId();
  return (
    <div role="dialog" aria-modal="true" aria-labelledby={titleId} className="fixed inset-0 z-[100] flex items-center justify-center bg-slate-900">
      <div className="w-full max-w-md rounded-xl bg-white p-6 text-center shadow-xl">
        {state === 'idle' && (
          <>
            <h1 id={titleId} className="text-lg font-semibold">Actualización necesaria</h1>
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
            <h1 id={titleId} className="text-lg font-semibold">Descargando actualización</h1>
            <div className="mt-4 h-2 overflow-hidden rounded bg-gray-200" role="progressbar" aria-labelledby={titleId} aria-valuenow={progress}>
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
            <h1 id={titleId} className="text-lg font-semibold">Actualización lista</h1>
            <p className="mt-2 text-sm text-gray-600">{READY_TEXT}</p>
            <Button className="mt-4" onClick={onRestart}>
              Reiniciar Ahora
            </Button>
          </>
        )}
        {state === 'error' && (
          <>
            <h1 id={titleId} className="text-lg font-semibold">No se pudo descargar</h1>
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
