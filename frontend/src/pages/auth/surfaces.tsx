// Small surfaces shared by the sign-in side's pages: cards, placeholder lines and a
// dialog that cannot be closed while its work runs.

import type { ReactNode } from 'react';
import { Dialog } from 'radix-ui';
import { X } from 'lucide-react';
import { cn } from '../../lib/cn';

export function Card({ className, children }: { className?: string; children: ReactNode }) {
  return <section className={cn('rounded-xl border border-border bg-card shadow-sm', className)}>{children}</section>;
}

export function CardHeader({ title, description, action }: { title: ReactNode; description?: ReactNode; action?: ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-4 p-6 pb-4">
      <div className="flex flex-col gap-1">
        <h3 className="font-semibold leading-none">{title}</h3>
        {description !== undefined && <p className="text-sm text-muted-foreground">{description}</p>}
      </div>
      {action}
    </div>
  );
}

export function CardContent({ className, children }: { className?: string; children: ReactNode }) {
  return <div className={cn('px-6 pb-6', className)}>{children}</div>;
}

export function Skeleton({ className }: { className?: string }) {
  return <div data-testid="skeleton" className={cn('animate-pulse rounded-md bg-muted', className)} />;
}

export function ErrorBox({ children }: { children: ReactNode }) {
  return (
    <div role="alert" className="rounded-md border border-destructive/30 bg-destructive/10 p-3 text-sm text-destructive">
      {children}
    </div>
  );
}

export interface SimpleDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** While set, the dialog cannot be closed. */
  busy?: boolean;
  title: string;
  description?: ReactNode;
  children: ReactNode;
  /** Called when the dialog closes by its own controls (close button, Escape, outside). */
  onDismiss?: () => void;
}

export function SimpleDialog({ open, onOpenChange, busy = false, title, description, children, onDismiss }: SimpleDialogProps) {
  const change = (next: boolean) => {
    if (busy && !next) return;
    if (!next) onDismiss?.();
    onOpenChange(next);
  };
  return (
    <Dialog.Root open={open} onOpenChange={change}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <Dialog.Content
          className="fixed left-1/2 top-1/2 z-50 grid w-full max-w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 rounded-lg border border-border bg-background p-6 shadow-lg sm:max-w-md"
          {...(description === undefined ? { 'aria-describedby': undefined } : {})}
        >
          <div className="flex flex-col gap-2">
            <Dialog.Title className="text-lg font-semibold">{title}</Dialog.Title>
            {description !== undefined && (
              <Dialog.Description className="text-sm text-muted-foreground">{description}</Dialog.Description>
            )}
          </div>
          {children}
          <Dialog.Close
            disabled={busy}
            aria-label="Cerrar"
            className="absolute right-4 top-4 rounded-sm opacity-70 hover:opacity-100 disabled:pointer-events-none"
          >
            <X className="size-4" aria-hidden="true" />
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
