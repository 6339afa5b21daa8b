// "Mis Invitaciones" (/invitations): the pending invitations addressed to the signed-in
// member by other communities, each to accept or decline.

import { useEffect, useState } from 'react';
import { Mail } from 'lucide-react';
import { toast } from 'sonner';
import { Button } from '../../components/ui/button';
import { api } from '../../lib/api';
import { roleLabel } from '../../lib/roles';
import { useAuthStore } from '../../stores/auth';
import { errorMessageOr } from '../../lib/errorText';
import { Card, Skeleton } from '../../components/surfaces';

export interface MyInvitation {
  tenantId: string;
  tenantName: string;
  role: string;
  status: string;
  invitedBy: string;
  expiresAt: string;
}

const longDate = new Intl.DateTimeFormat('es-PA', { day: 'numeric', month: 'long', year: 'numeric' });

/** The expiry in Spanish long form ("21 de diciembre de 2026"), or "" when it is not a date. */
export function expiryText(expiresAt: string): string {
  const ms = Date.parse(expiresAt);
  if (!expiresAt || Number.isNaN(ms)) return '';
  return longDate.format(new Date(ms));
}

export default function MyInvitationsPage() {
  const token = useAuthStore((s) => s.token);
  const refreshProfile = useAuthStore((s) => s.refreshProfile);
  const [invitations, setInvitations] = useState<MyInvitation[]>([]);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [running, setRunning] = useState<string | null>(null);

  useEffect(() => {
    if (!token) return;
    let alive = true;
    setLoading(true);
    setFailed(false);
    (api.InvitationController.ListMyInvitations({ token }) as Promise<{ invitations?: MyInvitation[] }>)
      .then(
        (answer) => alive && setInvitations(answer.invitations ?? []),
        () => alive && setFailed(true),
      )
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [token]);

  const act = async (invitation: MyInvitation, accept: boolean) => {
    if (!token) return;
    setRunning(invitation.tenantId);
    try {
      if (accept) {
        await api.InvitationController.AcceptInvitation({ token, tenantId: invitation.tenantId });
      } else {
        await api.InvitationController.DeclineInvitation({ token, tenantId: invitation.tenantId });
      }
      setInvitations((list) => list.filter((i) => i.tenantId !== invitation.tenantId));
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
      ) : failed ? (
        <Card className="p-6">
          <p className="text-sm text-destructive">No se pudieron cargar tus invitaciones. Intenta nuevamente.</p>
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
