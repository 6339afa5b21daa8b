// The community switcher under the logo in the sidebar. With one community it shows the
// community's name; with several, a button that opens the list of communities.

import { DropdownMenu } from 'radix-ui';
import { Check, ChevronsUpDown } from 'lucide-react';
import { toast } from 'sonner';
import { roleLabel } from '../lib/roles';
import { cn } from '../lib/cn';
import { useAuthStore } from '../stores/auth';
import { CommunityAvatar } from './CommunityAvatar';

export const SWITCH_FAILED_MESSAGE = 'No se pudo cambiar de comunidad. Intenta nuevamente.';

export function CommunitySwitcher({ collapsed }: { collapsed: boolean }) {
  const profile = useAuthStore((s) => s.profile);
  const activeTenantId = useAuthStore((s) => s.activeTenantId);
  const isLoading = useAuthStore((s) => s.isLoading);
  const switchCommunity = useAuthStore((s) => s.switchCommunity);
  const communities = profile?.communities ?? [];
  const current =
    communities.find((c) => c.tenantId === activeTenantId) ?? communities.find((c) => c.isActive) ?? communities[0];

  if (communities.length <= 1) {
    const name = current?.tenantName || profile?.tenantName || '';
    if (collapsed || !name) return null;
    return <p className="truncate px-1 text-xs text-muted-foreground">{name}</p>;
  }

  const choose = (tenantId: string) => {
    if (tenantId === current?.tenantId) return;
    switchCommunity(tenantId).catch(() => toast.error(SWITCH_FAILED_MESSAGE));
  };

  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <button
          type="button"
          disabled={isLoading}
          className={cn(
            'flex w-full items-center gap-2 rounded-md text-left transition-colors hover:bg-accent disabled:opacity-50',
            collapsed ? 'justify-center p-1' : 'border border-border p-2',
          )}
        >
          {/* Named by its label and then by what it shows, so that the name holds every word shown. */}
          <span className="sr-only">Cambiar de comunidad</span>{' '}
          <CommunityAvatar name={current?.tenantName ?? ''} />
          {!collapsed && (
            <>
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-sm font-medium">{current?.tenantName}</span>{' '}
                <span className="text-xs text-muted-foreground">{roleLabel(current?.role)}</span>
              </span>
              <ChevronsUpDown className="size-4 text-muted-foreground" aria-hidden="true" />
            </>
          )}
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="start"
          sideOffset={4}
          className="z-50 min-w-56 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md"
        >
          <DropdownMenu.Label className="px-2 py-1.5 text-xs font-medium text-muted-foreground">
            Comunidades
          </DropdownMenu.Label>
          {communities.map((c) => {
            const isCurrent = c.tenantId === current?.tenantId;
            return (
              <DropdownMenu.Item
                key={c.tenantId}
                onSelect={() => choose(c.tenantId)}
                className={cn(
                  'flex cursor-default items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-accent',
                  isCurrent && 'bg-accent/60',
                )}
              >
                <CommunityAvatar name={c.tenantName} className="size-6" />
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate">{c.tenantName}</span>
                  <span className="text-xs text-muted-foreground">{roleLabel(c.role)}</span>
                </span>
                {isCurrent && <Check className="size-4" aria-label="Comunidad activa" />}
              </DropdownMenu.Item>
            );
          })}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
