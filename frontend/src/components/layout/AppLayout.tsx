// The signed-in layout: the sidebar (collapsible, its state kept on the user's machine),
// the header, the mobile navigation panel and the current route's page. The page is keyed
// by the active community, so a switch of community renders it anew, and it waits for the
// program's time zone, so that its "today" is the program's from its first render.

import { useState } from 'react';
import { Outlet } from 'react-router';
import { Dialog, VisuallyHidden } from 'radix-ui';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { Header } from './Header';
import { SidebarContent } from './SidebarContent';
import { TaskPanel } from '../tasks/TaskPanel';
import { TooltipProvider } from '../ui/tooltip';
import { readSidebarCollapsed, writeSidebarCollapsed } from '../../lib/sidebarState';
import { useAuthStore } from '../../stores/auth';
import { cn } from '../../lib/cn';
import { useProgramZoneKnown } from '../../lib/today';

export function AppLayout() {
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);
  const [mobileOpen, setMobileOpen] = useState(false);
  const activeTenantId = useAuthStore((s) => s.activeTenantId);
  const zoneKnown = useProgramZoneKnown();

  const toggle = () => {
    setCollapsed((was) => {
      const next = !was;
      writeSidebarCollapsed(next);
      return next;
    });
  };

  return (
    <TooltipProvider delayDuration={200}>
      <div className="flex h-screen w-full overflow-hidden bg-muted/40">
        <aside
          data-testid="sidebar"
          data-collapsed={collapsed ? 'true' : 'false'}
          className={cn(
            'relative hidden shrink-0 border-r border-border bg-sidebar transition-[width] duration-200 md:block',
            collapsed ? 'w-16' : 'w-60',
          )}
        >
          <SidebarContent collapsed={collapsed} />
          <button
            type="button"
            onClick={toggle}
            aria-label={collapsed ? 'Expandir barra lateral' : 'Colapsar barra lateral'}
            className="absolute -right-3 top-7 z-10 flex size-6 items-center justify-center rounded-full border border-border bg-background shadow-sm hover:bg-accent"
          >
            {collapsed ? <ChevronRight className="size-3.5" /> : <ChevronLeft className="size-3.5" />}
          </button>
        </aside>

        <Dialog.Root open={mobileOpen} onOpenChange={setMobileOpen}>
          <Dialog.Portal>
            <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50 md:hidden" />
            <Dialog.Content
              aria-describedby={undefined}
              className="fixed inset-y-0 left-0 z-50 w-72 max-w-[85vw] border-r border-border bg-sidebar shadow-lg md:hidden"
            >
              <VisuallyHidden.Root asChild>
                <Dialog.Title>Navegación</Dialog.Title>
              </VisuallyHidden.Root>
              <SidebarContent collapsed={false} onNavigate={() => setMobileOpen(false)} />
            </Dialog.Content>
          </Dialog.Portal>
        </Dialog.Root>

        <div className="flex min-w-0 flex-1 flex-col">
          <Header onOpenMenu={() => setMobileOpen(true)} />
          <main key={activeTenantId ?? ''} className="flex-1 overflow-y-auto p-4 md:p-6">
            {zoneKnown ? <Outlet /> : null}
          </main>
        </div>
        <TaskPanel />
      </div>
    </TooltipProvider>
  );
}
export default AppLayout;
