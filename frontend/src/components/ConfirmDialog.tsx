// The shared confirmation dialog. While the action runs both buttons are disabled, the
// confirm button reads "Procesando…" and the dialog cannot be closed; it closes when the
// action succeeds and stays open when it fails (the action reports its own failure).

import { useState, type ReactNode } from 'react';
import { AlertDialog } from 'radix-ui';
import { buttonClasses } from './ui/button';
import { cn } from '../lib/cn';

export interface ConfirmDialogProps {
  title: string;
  description?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
  /** The action to confirm; a rejected promise or a throw keeps the dialog open. */
  onConfirm: () => unknown | Promise<unknown>;
  /** The element that opens the dialog, when it is not opened through `open`. */
  trigger?: ReactNode;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}

export function ConfirmDialog({
  title,
  description,
  confirmLabel = 'Confirmar',
  cancelLabel = 'Cancelar',
  destructive = false,
  onConfirm,
  trigger,
  open: openProp,
  onOpenChange,
}: ConfirmDialogProps) {
  const [openState, setOpenState] = useState(false);
  const [running, setRunning] = useState(false);
  const controlled = openProp !== undefined;
  const open = controlled ? openProp : openState;

  const setOpen = (next: boolean) => {
    if (!controlled) setOpenState(next);
    onOpenChange?.(next);
  };

  const handleOpenChange = (next: boolean) => {
    if (running) return;
    setOpen(next);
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
    <AlertDialog.Root open={open} onOpenChange={handleOpenChange}>
      {trigger ? <AlertDialog.Trigger asChild>{trigger}</AlertDialog.Trigger> : null}
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <AlertDialog.Content
          onEscapeKeyDown={(event) => {
            if (running) event.preventDefault();
          }}
          className="fixed left-1/2 top-1/2 z-50 grid w-full max-w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 rounded-lg border border-border bg-background p-6 shadow-lg sm:max-w-lg"
        >
          <div className="flex flex-col gap-2 text-center sm:text-left">
            <AlertDialog.Title className="text-lg font-semibold">{title}</AlertDialog.Title>
            {description ? (
              <AlertDialog.Description className="text-sm text-muted-foreground">{description}</AlertDialog.Description>
            ) : (
              <AlertDialog.Description className="sr-only">{title}</AlertDialog.Description>
            )}
          </div>
          <div className="flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">
            <button type="button" disabled={running} className={buttonClasses('outline')} onClick={() => handleOpenChange(false)}>
              {cancelLabel}
            </button>
            <button
              type="button"
              disabled={running}
              className={cn(buttonClasses(destructive ? 'destructive' : 'default'))}
              onClick={() => void confirm()}
            >
              {running ? 'Procesando…' : confirmLabel}
            </button>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
