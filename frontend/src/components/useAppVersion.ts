import { useEffect, useState } from 'react';
import { App } from '../lib/calls/app';

/** The program's version text from App.GetVersion, or null until (or unless) it answers. */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    App.GetVersion().then(
      (v) => {
        if (alive && typeof v === 'string' && v !== '') setVersion(v);
      },
      (err: unknown) => console.error('GetVersion failed', err),
    );
    return () => {
      alive = false;
    };
  }, []);
  return version;
}
