// What the update's state machine and its views share.

export type UpdateState = 'idle' | 'downloading' | 'ready' | 'error';

export const READY_TEXT =
  'La nueva versión se descargó correctamente. Reiniciá la aplicación para aplicar los cambios.';

/** The restart dialog's warning while background jobs run (they are cancelled on restart). */
export function runningJobsText(n: number): string {
  return n === 1
    ? 'Hay 1 tarea en segundo plano en curso: se cancelará al reiniciar.'
    : `Hay ${n} tareas en segundo plano en curso: se cancelarán al reiniciar.`;
}
