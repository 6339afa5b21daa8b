// The communications page (/communications): the community's templates with their editor,
// and the compose wizard that sends a communication by e-mail to chosen houses. The batch
// runs in the background; its progress lives in communicationStore.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { Tabs } from 'radix-ui';
import { Send } from 'lucide-react';
import { toast } from 'sonner';
import { Card, CardContent, CardHeader, LoadError, Skeleton } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';
import type { AnnualOverview } from '../../../components/residence-filter';
import type { SendCommunicationRequest } from '../../../lib/calls/communication';
import { errorMessageOr } from '../../../lib/errorText';
import { currentYear } from '../../../lib/today';
import { useLoad } from '../../../lib/useLoad';
import { useAuthStore } from '../../../stores/auth';
import { isCommunicationRunning, useCommunicationStore } from '../../../stores/communication';
import { loadAnnualOverview, loadCommunicationData, sendCommunication } from '../calls/communicationCalls';
import { ComposeWizard } from './ComposeWizard';
import { TemplatesTab } from './TemplatesTab';

function Header({ action }: { action?: React.ReactNode }) {
  return (
    <div className="flex flex-wrap items-start justify-between gap-3">
      <div>
        <h1 className="text-2xl font-bold">Comunicaciones</h1>
        <p className="text-sm text-muted-foreground">Gestione plantillas y envíe comunicaciones a los residentes</p>
      </div>
      {action}
    </div>
  );
}

export function CommunicationsPage() {
  const profile = useAuthStore((s) => s.profile);
  const isAdmin = profile?.role === 'admin';
  const communityName = profile?.tenantName ?? null;
  const [tab, setTab] = useState<'templates' | 'send'>('templates');
  const [composing, setComposing] = useState(false);
  const [annualData, setAnnualData] = useState<AnnualOverview | null>(null);
  const phase = useCommunicationStore((s) => s.phase);
  const busy = isCommunicationRunning(phase);

  const page = useLoad(loadCommunicationData, [], { failure: 'No se pudieron cargar los datos.' });
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (!token) return;
    let live = true;
    loadAnnualOverview(currentYear())
      .then((overview) => live && setAnnualData(overview))
      .catch(() => live && setAnnualData(null));
    return () => {
      live = false;
    };
  }, [token]);

  const reloadPage = page.reload;
  const onTemplatesChanged = useCallback(() => void reloadPage(), [reloadPage]);

  const send = async (request: SendCommunicationRequest) => {
    setComposing(false);
    try {
      await useCommunicationStore.getState().send(request.recipients.length, () => sendCommunication(request));
    } catch (err) {
      toast.error(errorMessageOr(err, 'No se pudo iniciar el envío.'));
    }
  };

  const templates = useMemo(() => page.data?.templates ?? [], [page.data]);

  if (!page.data && page.loading) {
    return (
      <div className="flex flex-col gap-4" aria-busy="true">
        <Skeleton className="h-10 w-64" />
        <Skeleton className="h-64 w-full" />
      </div>
    );
  }
  if (page.error && !page.data) {
    return (
      <div className="flex flex-col gap-4">
        <Header />
        <LoadError error={page.error} onRetry={() => void page.reload()} />
      </div>
    );
  }

  const newButton = (
    <Button onClick={() => setComposing(true)}>
      <Send className="size-4" aria-hidden="true" /> Nueva comunicación
    </Button>
  );

  return (
    <div className="flex flex-col gap-4">
      <Header action={tab === 'send' && !composing ? newButton : undefined} />
      <Tabs.Root value={tab} onValueChange={(v) => setTab(v as 'templates' | 'send')} className="flex flex-col gap-4">
        <Tabs.List className="flex gap-1 border-b" aria-label="Secciones">
          <Tabs.Trigger value="templates" className="px-3 py-2 text-sm data-[state=active]:border-b-2 data-[state=active]:border-primary">
            Plantillas
          </Tabs.Trigger>
          <Tabs.Trigger value="send" className="px-3 py-2 text-sm data-[state=active]:border-b-2 data-[state=active]:border-primary">
            Enviar
          </Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content value="templates">
          <TemplatesTab isAdmin={isAdmin} communityName={communityName} onChanged={onTemplatesChanged} />
        </Tabs.Content>
        <Tabs.Content value="send">
          {composing ? (
            <ComposeWizard
              residences={page.data?.residences ?? []}
              templates={templates}
              annualData={annualData}
              busy={busy}
              onCancel={() => setComposing(false)}
              onSend={(request) => void send(request)}
            />
          ) : (
            <Card>
              <CardHeader
                title="Enviar comunicación masiva"
                description="Envíe un correo electrónico a todas las residencias o seleccione destinatarios específicos."
              />
              <CardContent>{newButton}</CardContent>
            </Card>
          )}
        </Tabs.Content>
      </Tabs.Root>
    </div>
  );
}

export default CommunicationsPage;
