// The foot of a dialog's form: its error, then "Cancelar" and the main action (a submit).

import type { ReactNode } from 'react';
import { DialogActions } from './Dialog';
import { FormAlert } from './fields';
import { Button } from './ui/button';

export interface DialogFooterProps {
  /** The form's error, shown above the buttons. */
  error?: string | null;
  /** While set, both buttons are disabled and the main one reads `busyLabel`. */
  busy?: boolean;
  onCancel: () => void;
  /** The main action's text (a submit of the dialog's form). */
  submitLabel?: ReactNode;
  busyLabel?: ReactNode;
  /** The main action is not available yet (besides `busy`). */
  submitDisabled?: boolean;
}

export function DialogFooter({
  error,
  busy = false,
  onCancel,
  submitLabel = 'Guardar',
  busyLabel = 'Guardando…',
  submitDisabled = false,
}: DialogFooterProps) {
  return (
    <>
      <FormAlert message={error} />
      <DialogActions>
        <Button variant="outline" disabled={busy} onClick={onCancel}>
          Cancelar
        </Button>
        <Button type="submit" disabled={busy || submitDisabled}>
          {busy ? busyLabel : submitLabel}
        </Button>
      </DialogActions>
    </>
  );
}
