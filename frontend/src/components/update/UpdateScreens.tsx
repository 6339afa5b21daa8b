// The self-update in the interface: the check at start, the banner, the screen that
// blocks the application when the update is forced, the result card and the restart
// dialog. The download's progress and outcome arrive as "update:" events. The program
// restarts only when the user presses "Reiniciar Ahora". The state and the events are in
// `useSelfUpdate.ts`; the views are in `UpdateViews.tsx`, fetched the first time one is shown.

import { lazy, Suspense, type ReactNode } from 'react';
import { useSelfUpdate } from './useSelfUpdate';

export { runningJobsText, type UpdateState } from './updateTexts';

// The views arrive when one of them is first shown: most runs show none.
const UpdateBanner = lazy(() => import('./UpdateViews').then((m) => ({ default: m.UpdateBanner })));
const UpdateResultViews = lazy(() => import('./UpdateViews').then((m) => ({ default: m.UpdateResult })));
const ForcedUpdate = lazy(() => import('./UpdateViews').then((m) => ({ default: m.ForcedUpdate })));

export { NO_LINK_TEXT } from './useSelfUpdate';

/** The update part of the application root; renders `children` unless the update is forced. */
export function UpdateScreens({ children }: { children: ReactNode }) {
  const update = useSelfUpdate();
  const { check, state, progress, errorText, starting, dismissed, setDismissed, setState } = update;
  const { dialogOpen, setDialogOpen, startDownload, retry, restart } = update;

  if (check?.forceUpgrade) {
    // Nothing of the application shows, not even while the screen's code arrives.
    return (
      <Suspense fallback={null}>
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
      </Suspense>
    );
  }

  return (
    <>
      {check?.updateAvailable && !dismissed && state === 'idle' && (
        <Suspense fallback={null}>
          <UpdateBanner
            version={check.latestVersion}
            starting={starting}
            onStart={() => void startDownload(1500)}
            onDismiss={() => setDismissed(true)}
          />
        </Suspense>
      )}
      {children}
      {(state === 'error' || state === 'ready') && (
        <Suspense fallback={null}>
          <UpdateResultViews
            state={state}
            errorText={errorText}
            dialogOpen={dialogOpen}
            setDialogOpen={setDialogOpen}
            onRetry={retry}
            onClose={() => {
              setDismissed(true);
              setState('idle');
            }}
            onRestart={restart}
          />
        </Suspense>
      )}
    </>
  );
}
