// The self-update's state: the check at start, the "update:" events of the download, its
// start (held busy for a least time so the start is seen), its retry and the restart.

import { useCallback, useEffect, useRef, useState } from 'react';
import { loadNoticeLibrary, toast } from '../../lib/notices';
import { App as AppCalls, type UpdateResult } from '../../lib/calls/app';
import { onEvent, waitForBridge } from '../../lib/bridge';
import type { UpdateState } from './updateTexts';

export const NO_LINK_TEXT =
  'No hay enlace de descarga para esta plataforma. El manifiesto de actualización no incluye Linux.';
const LOADING_TEXT = 'Descargando actualización… Te avisaremos cuando esté lista.';
const DOWNLOAD_ERROR = 'Error al descargar la actualización.';
const START_ERROR = 'Error al iniciar la descarga. Verifica tu conexión e intenta de nuevo.';
const START_UNKNOWN = 'Error desconocido al iniciar la descarga.';

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function useSelfUpdate() {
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
        async (r) => {
          // The banner's download raises notices at once, and a fast download dismisses
          // its loading notice soon after: the notice library is there before the banner.
          if (r.updateAvailable && !r.forceUpgrade) await loadNoticeLibrary().catch(() => undefined);
          if (alive) setCheck(r);
        },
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

  return {
    check,
    state,
    setState,
    progress,
    errorText,
    starting,
    dismissed,
    setDismissed,
    dialogOpen,
    setDialogOpen,
    startDownload,
    retry,
    restart,
  };
}
