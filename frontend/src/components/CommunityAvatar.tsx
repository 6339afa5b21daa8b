import { cn } from '../lib/cn';
import { initialsOf } from '../lib/communities';

/** A small square in the brand colour with the community's initials. */
export function CommunityAvatar({ name, className }: { name: string; className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={cn(
        'flex size-8 shrink-0 items-center justify-center rounded-md bg-brand text-xs font-semibold text-white',
        className,
      )}
    >
      {initialsOf(name)}
    </span>
  );
}
