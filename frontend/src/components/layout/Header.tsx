import { useLocation } from 'react-router';
import { Menu } from 'lucide-react';
import { headerTitle } from '../../lib/navigation';
import { headerInitials } from '../../lib/initials';
import { roleLabel } from '../../lib/roles';
import { useAuthStore } from '../../stores/auth';

export function Header({ onOpenMenu }: { onOpenMenu: () => void }) {
  const { pathname } = useLocation();
  const profile = useAuthStore((s) => s.profile);
  const name = profile?.name || profile?.email || 'Usuario';
  const role = profile?.role ? roleLabel(profile.role) : '';

  return (
    <header className="flex h-16 shrink-0 items-center gap-3 border-b border-border bg-background px-4 md:px-6">
      <button
        type="button"
        aria-label="Abrir menú"
        onClick={onOpenMenu}
        className="inline-flex size-9 items-center justify-center rounded-md hover:bg-accent md:hidden"
      >
        <Menu className="size-5" aria-hidden="true" />
      </button>
      <h1 className="truncate text-lg font-semibold">{headerTitle(pathname)}</h1>
      <div className="ml-auto flex items-center gap-3">
        <div className="hidden text-right sm:block">
          <p className="text-sm font-medium leading-tight">{name}</p>
          {role && <p className="text-xs text-muted-foreground">{role}</p>}
        </div>
        <div
          aria-hidden="true"
          className="flex size-9 items-center justify-center rounded-full bg-brand text-sm font-semibold text-white"
        >
          {headerInitials(name)}
        </div>
      </div>
    </header>
  );
}
