// The product's mark and logotype.

import { cn } from '../lib/cn';

export function BrandMark({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 32 32" aria-hidden="true" className={cn('size-8 shrink-0', className)}>
      <rect width="32" height="32" rx="7" className="fill-brand" />
      <path d="M8 10h16v3h-6.5v11h-3V13H8z" className="fill-brand-olive" />
    </svg>
  );
}

export function BrandLogotype({ className }: { className?: string }) {
  return (
    <span role="img" aria-label="Tolvia" className={cn('text-xl font-bold tracking-tight text-brand', className)}>
      <span aria-hidden="true">Tolvia</span>
    </span>
  );
}
