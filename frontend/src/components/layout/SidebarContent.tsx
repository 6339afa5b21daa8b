// What the sidebar holds, from top to bottom: the mark (and, expanded, the logotype), the
// community, the navigation entries the user's role may see, the sign-out button and,
// expanded, the program version. The desktop sidebar and the mobile panel both show it.

import { Link, useLocation } from 'react-router';
import { LogOut } from 'lucide-react';
import { BrandLogotype, BrandMark } from '../Brand';
import { CommunitySwitcher } from '../CommunitySwitcher';
import { Tooltip } from '../ui/tooltip';
import { useAppVersion } from '../useAppVersion';
import { isNavEntryActive, visibleNavEntries } from '../../lib/navigation';
import { useAuthStore } from '../../stores/auth';
import { cn } from '../../lib/cn';

export interface SidebarContentProps {
  collapsed: boolean;
  /** Called when an entry is chosen (the mobile panel closes). */
  onNavigate?: () => void;
}

export function SidebarContent({ collapsed, onNavigate }: SidebarContentProps) {
  const { pathname } = useLocation();
  const role = useAuthStore((s) => s.profile?.role);
  const logout = useAuthStore((s) => s.logout);
  const version = useAppVersion();
  const entries = visibleNavEntries(role);

  return (
    <div className="flex h-full flex-col gap-4 py-4">
      <div className={cn('flex items-center gap-2', collapsed ? 'justify-center px-2' : 'px-4')}>
        <BrandMark />
        {!collapsed && <BrandLogotype />}
      </div>

      <div className={cn(collapsed ? 'px-2' : 'px-4')}>
        <CommunitySwitcher collapsed={collapsed} />
      </div>

      <nav aria-label="Navegación principal" className="flex-1 overflow-y-auto">
        <ul className={cn('flex flex-col gap-1', collapsed ? 'px-2' : 'px-3')}>
          {entries.map((entry) => {
            const active = isNavEntryActive(entry, pathname);
            const Icon = entry.icon;
            return (
              <li key={entry.path}>
                <Tooltip label={entry.label} enabled={collapsed}>
                  <Link
                    to={entry.path}
                    onClick={onNavigate}
                    aria-current={active ? 'page' : undefined}
                    aria-label={collapsed ? entry.label : undefined}
                    className={cn(
                      'relative flex h-9 items-center gap-3 rounded-md text-sm transition-colors hover:bg-accent',
                      collapsed ? 'justify-center px-0' : 'px-3',
                      active ? 'bg-accent font-bold text-foreground' : 'text-muted-foreground',
                    )}
                  >
                    {active && (
                      <span aria-hidden="true" className="absolute inset-y-1 left-0 w-1 rounded-r bg-brand" />
                    )}
                    <Icon className="size-4 shrink-0" aria-hidden="true" />
                    {!collapsed && <span className="truncate">{entry.label}</span>}
                  </Link>
                </Tooltip>
              </li>
            );
          })}
        </ul>
      </nav>

      <div className={cn('flex flex-col gap-2', collapsed ? 'px-2' : 'px-3')}>
        <Tooltip label="Cerrar Sesión" enabled={collapsed}>
          <button
            type="button"
            onClick={() => logout()}
            aria-label={collapsed ? 'Cerrar Sesión' : undefined}
            className={cn(
              'flex h-9 items-center gap-3 rounded-md text-sm text-muted-foreground transition-colors hover:bg-accent hover:text-foreground',
              collapsed ? 'justify-center' : 'px-3',
            )}
          >
            <LogOut className="size-4 shrink-0" aria-hidden="true" />
            {!collapsed && <span>Cerrar Sesión</span>}
          </button>
        </Tooltip>
        {!collapsed && version && <p className="px-3 text-xs text-muted-foreground">v{version}</p>}
      </div>
    </div>
  );
}
