// Small surfaces shared by the pages: cards, placeholder lines and the error box.

import type { ReactNode } from 'react';
import { cn } from '../lib/cn';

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
  description: ReactNode;
  summaryTestId?: string;
}) {
  return (
    <>
      <h3 id={id} className="font-semibold leading-none">
        {title}
      </h3>
      <p className="mt-1.5 text-sm text-muted-foreground" data-testid={summaryTestId}>
        {description}
      </p>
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
