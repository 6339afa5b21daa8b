// The desktop window saves the page's downloads in the user's download folder and says
// where through an event; the notice tells the user. (In a browser the browser does it.)

import { toast } from './notices';
import { onEvent } from './bridge';

export const DOWNLOAD_SAVED_EVENT = 'download:saved';
export const DOWNLOAD_FAILED_EVENT = 'download:failed';

interface DownloadNotice {
  fileName?: string;
  path?: string;
  error?: string;
}

/** Starts showing a notice for every saved or failed download; answers the stop function. */
export function listenDownloadNotices(): () => void {
  const stops = [
    onEvent(DOWNLOAD_SAVED_EVENT, (payload) => {
    const p = (payload ?? {}) as DownloadNotice;
      toast.success(`Archivo guardado en ${p.path ?? p.fileName ?? ''}`);
    }),
    onEvent(DOWNLOAD_FAILED_EVENT, (payload) => {
      const p = (payload ?? {}) as DownloadNotice;
      toast.error(p.fileName ? `No se pudo guardar el archivo ${p.fileName}.` : 'No se pudo guardar el archivo.');
    }),
  ];
  return () => stops.forEach((stop) => stop());
}
