// "Mis Invitaciones" (/invitations): the pending invitations addressed to the signed-in
// member by other communities, each to accept or decline.

import { useState } from 'react';
import { Mail } from 'lucide-react';
import { toast } from 'sonner';
import { Card, Skeleton } from '../../components/surfaces';
import { Button } from '../../components/ui/button';
import { InvitationController, type MyInvitation } from '../../lib/calls/invitation';
import { errorMessageOr } from '../../lib/errorText';
import { roleLabel } from '../../lib/roles';
import { zonedFormat } from '../../lib/today';
import { useLoad } from '../../lib/useLoad';
import { useAuthStore } from '../../stores/auth';

export type { MyInvitation } from '../../lib/calls/invitation';

/** The expiry in Spanish long form ("21 de diciembre de 2026", the program's day), or "" when it is not a date. */
export function expiryText(expiresAt: string): string {
  const ms = Date.parse(expiresAt);
  if (!expiresAt || Number.isNaN(ms)) return '';
  return zonedFormat('long', 'es-PA', { day: 'numeric', month: 'long', year: 'numeric' }).format(new Date(ms));
}

export default function MyInvitationsPage() {
  const refreshProfile = useAuthStore((s) => s.refreshProfile);
  const list = useLoad(async () => (await InvitationController.ListMyInvitations()).invitations ?? [], [], {
    failure: 'No se pudieron cargar tus invitaciones. Intenta nuevamente.',
    initial: [],
  });
  const { data: invitations, loading, error } = list;
  const [running, setRunning] = useState<string | null>(null);

  const act = async (invitation: MyInvitation, accept: boolean) => {
    setRunning(invitation.tenantId);
    try {
      if (accept) {
        await InvitationController.AcceptInvitation({ tenantId: invitation.tenantId });
      } else {
        await InvitationController.DeclineInvitation({ tenantId: invitation.tenantId });
      }
      list.setData((all) => all.filter((i) => i.tenantId !== invitation.tenantId));
      if (accept) {
        void refreshProfile();
        toast.success(`Te uniste a ${invitation.tenantName}.`);
      } else {
        toast.info(`Invitación de ${invitation.tenantName} rechazada.`);
      }
    } catch (err) {
      toast.error(
        errorMessageOr(err, accept ? 'No se pudo aceptar la invitación.' : 'No se pudo rechazar la invitación.'),
      );
    } finally {
      setRunning(null);
    }
  };

  return (
    <div className="flex flex-col gap-6">
      <div>
        <h2 className="text-2xl font-semibold tracking-tight">Mis Invitaciones</h2>
        <p className="text-sm text-muted-foreground">Invitaciones pendientes para unirte a otras comunidades.</p>
      </div>
      {loading ? (
        <div className="flex flex-col gap-3">
          <Skeleton className="h-24 w-full" />
          <Skeleton className="h-24 w-full" />
        </div>
      ) : error ? (
        <Card className="p-6">
          <p className="text-sm text-destructive">{error}</p>
        </Card>
      ) : invitations.length === 0 ? (
        <Card className="flex flex-col items-center gap-3 p-10 text-center">
          <Mail className="size-10 text-muted-foreground/40" aria-hidden="true" />
          <p className="text-sm text-muted-foreground">No tienes invitaciones pendientes.</p>
        </Card>
      ) : (
        <ul className="flex flex-col gap-3">
          {invitations.map((inv) => {
            const expiry = inv.expiresAt ? expiryText(inv.expiresAt) : '';
            const busy = running === inv.tenantId;
            return (
              <li key={inv.tenantId}>
                <Card className="flex flex-wrap items-center justify-between gap-4 p-6">
                  <div className="flex flex-col gap-1">
                    <p className="font-semibold">{inv.tenantName}</p>
                    <p className="text-sm text-muted-foreground">
                      Rol: {roleLabel(inv.role)} · Invitado por {inv.invitedBy}
                    </p>
                    {inv.expiresAt && <p className="text-xs text-muted-foreground">Vence el {expiry}</p>}
                  </div>
                  <div className="flex gap-2">
                    <Button variant="outline" disabled={busy} onClick={() => void act(inv, false)}>
                      Rechazar
                    </Button>
                    <Button disabled={busy} onClick={() => void act(inv, true)}>
                      Aceptar
                    </Button>
                  </div>
                </Card>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
