// The reading of the chosen workbook: one reader at a time, the previous one aborted, and the
// outcome told to the import's reducer only by the reader still current.

import { useEffect, useRef, type Dispatch } from 'react';
import { fileRefusal, type ImportAction } from '../model/importForm';

export function useWorkbookReader(dispatch: Dispatch<ImportAction>) {
  const reader = useRef<FileReader | null>(null);
  useEffect(() => () => reader.current?.abort(), []);

  const choose = (chosen: File | undefined) => {
    if (!chosen) return;
    dispatch({ type: 'fileChosen', file: chosen });
    if (fileRefusal(chosen)) return;
    reader.current?.abort();
    const next = new FileReader();
    reader.current = next;
    next.onload = () => {
      if (reader.current === next) dispatch({ type: 'fileRead', content: typeof next.result === 'string' ? next.result : '' });
    };
    next.onerror = () => {
      if (reader.current === next) dispatch({ type: 'fileReadFailed' });
    };
    next.readAsDataURL(chosen);
  };

  const clear = () => {
    reader.current?.abort();
    reader.current = null;
    dispatch({ type: 'fileCleared' });
  };

  return { choose, clear };
}
