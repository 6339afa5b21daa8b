// The interface's one dialog: a title, an optional description and its content over a
// dimmed page. While `busy` is set nothing closes it (Escape, the close button, a click
// outside). An alert (`alert`) asks the user to decide: it has the "alertdialog" role, no
// close button, and a click outside does not dismiss it. When it closes, focus goes back to
// the control that opened it, or to the one that took its place (dialogFocus.ts).
//
// It hangs from a fixed line near the top of the window rather than being centred on its
// height: when its content grows or shrinks (a search that filters a list) its top and what
// is above the change stay where they were, so nothing moves under the pointer.

import { useCallback, useRef, type ReactNode } from 'react';
import { Dialog as DialogPrimitive } from 'radix-ui';
import { X } from 'lucide-react';
import { cn } from '../lib/cn';
import { rememberOpener } from './dialogFocus';

export interface DialogProps {
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  /** While set, the dialog cannot be closed. */
  busy?: boolean;
  /** A decision the user must take (the confirmation dialogs). */
  alert?: boolean;
  /** Called when the dialog closes by its own controls (close button, Escape, outside). */
  onDismiss?: () => void;
  /** The element that opens the dialog, when it is not opened through `open`. */
  trigger?: ReactNode;
  size?: 'md' | 'lg';
  children?: ReactNode;
}

const SIZES = { md: 'sm:max-w-md', lg: 'sm:max-w-lg' } as const;

/** A press in a panel opened from the dialog (a month picker's) is not a press outside it. */
function keepForFloatingPanel(event: { target: EventTarget | null; preventDefault: () => void }) {
  const target = event.target as Element | null;
  if (target?.closest?.('[data-floating-panel]')) event.preventDefault();
}

export function Dialog({
  open,
  onOpenChange,
  title,
  description,
  busy = false,
  alert = false,
  onDismiss,
  trigger,
  size = 'md',
  children,
}: DialogProps) {
  const change = (next: boolean) => {
    if (busy && !next) return;
    if (!next) onDismiss?.();
    onOpenChange?.(next);
  };
  const hasDescription = description !== undefined && description !== null && description !== false;
  const opener = useRef<ReturnType<typeof rememberOpener> | null>(null);
  const shown = useCallback((content: HTMLDivElement | null) => {
    if (!content) return;
    opener.current?.forget();
    opener.current = rememberOpener(content);
  }, []);
  return (
    <DialogPrimitive.Root open={open} onOpenChange={change}>
      {trigger ? <DialogPrimitive.Trigger asChild>{trigger}</DialogPrimitive.Trigger> : null}
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <DialogPrimitive.Content
          ref={shown}
          role={alert ? 'alertdialog' : 'dialog'}
          onCloseAutoFocus={(event) => {
            if (opener.current?.restore()) event.preventDefault();
          }}
          onPointerDownOutside={alert ? (event) => event.preventDefault() : undefined}
          onInteractOutside={keepForFloatingPanel}
          className={cn(
            'fixed left-1/2 top-[5vh] z-50 grid max-h-[90vh] w-full max-w-[calc(100%-2rem)] -translate-x-1/2 grid-cols-[minmax(0,1fr)] gap-4 overflow-y-auto rounded-lg border border-border bg-background p-6 shadow-lg',
            SIZES[size],
          )}
          {...(hasDescription ? {} : { 'aria-describedby': undefined })}
        >
          <div className="flex flex-col gap-2">
            <DialogPrimitive.Title className="pr-6 text-lg font-semibold [overflow-wrap:anywhere]">{title}</DialogPrimitive.Title>
            {hasDescription && (
              <DialogPrimitive.Description className="text-sm text-muted-foreground [overflow-wrap:anywhere]">
                {description}
              </DialogPrimitive.Description>
            )}
          </div>
          {children}
          {!alert && (
            <DialogPrimitive.Close
              disabled={busy}
              aria-label="Cerrar"
              className="absolute right-4 top-4 rounded-sm opacity-70 hover:opacity-100 disabled:pointer-events-none"
            >
              <X className="size-4" aria-hidden="true" />
            </DialogPrimitive.Close>
          )}
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

/** The row of buttons at the foot of a dialog, the main action last. */
export function DialogActions({ children }: { children: ReactNode }) {
  return <div className="flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">{children}</div>;
}
