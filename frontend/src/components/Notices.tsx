// The notices area (top right). Its code arrives with the notice library: when the first
// notice is raised, or once somebody is signed in (the signed-in pages raise notices of
// their own). Before that the area draws nothing and loads nothing.

import { lazy, Suspense, useEffect, useState, type CSSProperties } from 'react';
import { loadNoticeLibrary, noticeLibraryRequested, onNoticeLibraryRequested } from '../lib/notices';

/** The notices' text colours, darker than the library's own so that each reads at a contrast
 * of at least 4.5:1 on its background. */
const NOTICE_COLOURS = {
  '--success-text': 'hsl(140, 100%, 24%)',
  '--info-text': 'hsl(210, 92%, 41%)',
  '--warning-text': 'hsl(31, 92%, 34%)',
  '--error-text': 'hsl(360, 100%, 41%)',
} as CSSProperties;

const Toaster = lazy(() => loadNoticeLibrary().then((m) => ({ default: m.Toaster })));

export function NoticesArea({ signedIn }: { signedIn: boolean }) {
  const [open, setOpen] = useState(noticeLibraryRequested);
  useEffect(() => {
    if (open) return;
    if (signedIn) {
      setOpen(true);
      return;
    }
    const stop = onNoticeLibraryRequested(() => setOpen(true));
    // Asked for between the first render and this effect.
    if (noticeLibraryRequested()) setOpen(true);
    return stop;
  }, [open, signedIn]);
  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <Toaster position="top-right" richColors closeButton style={NOTICE_COLOURS} />
    </Suspense>
  );
}
