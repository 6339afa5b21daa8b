// Small surfaces shared by the pages: cards, placeholder lines, the error box and the
// failed load with its "Reintentar".

import type { ReactNode } from 'react';
import { cn } from '../lib/cn';
import { Button } from './ui/button';

export function Card({ className, children }: { className?: string; children: ReactNode }) {
  return <section className={cn('rounded-xl border border-border bg-card shadow-sm', className)}>{children}</section>;
}

export function CardHeader({ title, description, action }: { title: ReactNode; description?: ReactNode; action?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-start justify-between gap-x-4 gap-y-2 p-6 pb-4">
      <div className="flex min-w-0 flex-col gap-1">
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

/**
 * The title of a section labelled by it (`id` is the section's `aria-labelledby`) and the line
 * below it; `summaryTestId` names that line for the tests.
 */
export function SectionHeading({
  id,
  title,
  description,
  summaryTestId,
}: {
  id: string;
  title: ReactNode;
  /** Nothing (undefined or null) leaves the line out: a failed load counts nothing. */
  description?: ReactNode;
  summaryTestId?: string;
}) {
  return (
    <>
      <h2 id={id} className="font-semibold leading-none">
        {title}
      </h2>
      {description !== undefined && description !== null && (
        <p className="mt-1.5 text-sm text-muted-foreground" data-testid={summaryTestId}>
          {description}
        </p>
      )}
    </>
  );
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

/**
 * A load that failed: its text and "Reintentar", alone in the place of what was not read
 * (no count and no "none found" beside it: nothing was read to count).
 */
export function LoadError({ error, onRetry }: { error: ReactNode; onRetry: () => void }) {
  return (
    <div className="flex flex-col gap-3">
      <ErrorBox>{error}</ErrorBox>
      <div>
        <Button type="button" variant="outline" onClick={onRetry}>
          Reintentar
        </Button>
      </div>
    </div>
  );
}

/** The line under a list's title: `loadingText` while it loads, nothing beside a failed load, else `loaded`. */
export function listSummary(loading: boolean, error: unknown, loadingText: string, loaded: string): string | undefined {
  if (loading) return loadingText;
  if (error) return undefined;
  return loaded;
}
