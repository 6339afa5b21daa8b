// "Configuración" (/settings, administrators only): the active community's general
// settings and the signed-in user's authenticator-app MFA, with the enrolment QR code
// drawn by the page itself. The page holds the tab shown; each tab does its own work.

import { useState } from 'react';
import { Tabs } from 'radix-ui';
import { cn } from '../../../lib/cn';
import { useAuthStore } from '../../../stores/auth';
import { GeneralTab } from './GeneralTab';
import { SecurityTab } from './SecurityTab';

const TABS = [
  ['general', 'General'],
  ['security', 'Seguridad'],
] as const;

export function SettingsPage() {
  const profile = useAuthStore((s) => s.profile);
  const isAdmin = profile?.role === 'admin';
  const [tab, setTab] = useState('general');

  return (
    <div className="flex flex-col gap-6">
      <div>
        <h2 className="text-2xl font-semibold tracking-tight">Configuración</h2>
        <p className="text-sm text-muted-foreground">Administra los datos de tu comunidad</p>
      </div>
      {!isAdmin && (
        <div className="rounded-md border border-amber-300 bg-amber-50 px-4 py-3 text-sm text-amber-800">
          Solo los administradores pueden modificar la configuración.
        </div>
      )}
      <Tabs.Root value={tab} onValueChange={setTab} className="flex flex-col gap-4">
        <Tabs.List className="inline-flex w-fit gap-1 rounded-lg bg-muted p-1">
          {TABS.map(([value, label]) => (
            <Tabs.Trigger
              key={value}
              value={value}
              className={cn(
                'rounded-md px-3 py-1.5 text-sm font-medium text-muted-foreground',
                'data-[state=active]:bg-background data-[state=active]:text-foreground data-[state=active]:shadow-sm',
              )}
            >
              {label}
            </Tabs.Trigger>
          ))}
        </Tabs.List>
        <Tabs.Content value="general">
          <GeneralTab canEditRole={isAdmin} />
        </Tabs.Content>
        <Tabs.Content value="security">
          <SecurityTab email={profile?.email ?? ''} />
        </Tabs.Content>
      </Tabs.Root>
    </div>
  );
}

export default SettingsPage;
