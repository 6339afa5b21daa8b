// The shared confirmation dialog. While the action runs both buttons are disabled, the
// confirm button reads "Procesando…" (or `busyLabel`) and the dialog cannot be closed; it
// closes when the action succeeds and stays open when it fails (the action reports its own
// failure).

import { useState, type ReactNode } from 'react';
import { Dialog, DialogActions } from './Dialog';
import { buttonClasses } from './ui/button';

export interface ConfirmDialogProps {
  title: string;
  description?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  /** The confirm button's text while the action runs. */
  busyLabel?: string;
  destructive?: boolean;
  /** The action to confirm; a rejected promise or a throw keeps the dialog open. */
  onConfirm: () => unknown | Promise<unknown>;
  /** The element that opens the dialog, when it is not opened through `open`. */
  trigger?: ReactNode;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  /** More text under the description. */
  children?: ReactNode;
}

export function ConfirmDialog({
  title,
  description,
  confirmLabel = 'Confirmar',
  cancelLabel = 'Cancelar',
  busyLabel = 'Procesando…',
  destructive = false,
  onConfirm,
  trigger,
  open: openProp,
  onOpenChange,
  children,
}: ConfirmDialogProps) {
  const [openState, setOpenState] = useState(false);
  const [running, setRunning] = useState(false);
  const controlled = openProp !== undefined;
  const open = controlled ? openProp : openState;

  const setOpen = (next: boolean) => {
    if (!controlled) setOpenState(next);
    onOpenChange?.(next);
  };

  const confirm = async () => {
    if (running) return;
    setRunning(true);
    let succeeded = false;
    try {
      await onConfirm();
      succeeded = true;
    } catch (err) {
      console.error('confirmation action failed', err);
    } finally {
      setRunning(false);
    }
    if (succeeded) setOpen(false);
  };

  return (
    <Dialog
      alert
      open={open}
      onOpenChange={setOpen}
      busy={running}
      title={title}
      description={description || undefined}
      trigger={trigger}
      size="lg"
    >
      {children}
      <DialogActions>
        <button type="button" disabled={running} className={buttonClasses('outline')} onClick={() => setOpen(false)}>
          {cancelLabel}
        </button>
        <button
          type="button"
          disabled={running}
          className={buttonClasses(destructive ? 'destructive' : 'default')}
          onClick={() => void confirm()}
        >
          {running ? busyLabel : confirmLabel}
        </button>
      </DialogActions>
    </Dialog>
  );
}
