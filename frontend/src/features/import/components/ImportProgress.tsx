// The running import's progress bar and line.

import { ProgressBar } from '../../../components/ProgressBar';

export function ImportProgress({ value, text }: { value: number; text: string }) {
  return (
    <div className="flex flex-col gap-2">
      <span className="text-sm font-medium">Progreso</span>
      <ProgressBar value={value} label="Progreso" />
      <p className="text-xs text-muted-foreground" data-testid="import-progress" aria-live="polite">
        {text}
      </p>
    </div>
  );
}
