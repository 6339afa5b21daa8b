// "Invitaciones Pendientes": the community's invitations still waiting for an answer, each
// with its revoke; a failed revoke shows its error in the table's place.

import { useState } from 'react';
import { Trash2 } from 'lucide-react';
import { Card, CardContent, CardHeader, listSummary, LoadError, Skeleton } from '../../../components/surfaces';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../../components/table';
import { Button } from '../../../components/ui/button';
import { roleLabel } from '../../../lib/roles';
import type { Loaded } from '../../../lib/useLoad';
import { revokeInvitation, type TenantInvitation } from '../calls/staffCalls';
import { pendingInvitations, REVOKE_FAILED } from '../model/staff';

export function PendingInvitations({ list }: { list: Loaded<TenantInvitation[]> }) {
  const { data: invitations, loading, error } = list;
  const [revoking, setRevoking] = useState<string | null>(null);

  const revoke = async (email: string) => {
    setRevoking(email);
    try {
      await revokeInvitation(email);
      await list.reload();
    } catch {
      list.setError(REVOKE_FAILED);
    } finally {
      setRevoking(null);
    }
  };

  const pending = pendingInvitations(invitations);

  return (
    <Card>
      <CardHeader
        title="Invitaciones Pendientes"
        description={listSummary(loading, error, 'Cargando invitaciones…', `${pending.length} invitaciones pendientes`)}
      />
      <CardContent>
        {loading ? (
          <div className="flex flex-col gap-2">
            <Skeleton className="h-10 w-full" />
            <Skeleton className="h-10 w-full" />
          </div>
        ) : error ? (
          <LoadError error={error} onRetry={() => void list.reload()} />
        ) : pending.length === 0 ? (
          <p className="text-sm text-muted-foreground">No hay invitaciones pendientes.</p>
        ) : (
          <TableFrame label="Invitaciones Pendientes">
            <thead>
              <HeadRow titles={['Nombre', 'Email', 'Rol', 'Acciones']} lastRight />
            </thead>
            <tbody>
              {pending.map((i) => (
                <tr key={i.email} data-email={i.email} className="border-b border-border last:border-0">
                  <TextCell className="py-2 pr-4" text={i.name} />
                  <TextCell className="py-2 pr-4" text={i.email} />
                  <OneLineCell className="py-2 pr-4">{roleLabel(i.role)}</OneLineCell>
                  <ActionsCell className="py-2">
                    <Button
                      size="sm"
                      variant="destructive"
                      disabled={revoking === i.email}
                      onClick={() => void revoke(i.email)}
                    >
                      <Trash2 aria-hidden="true" />
                      Revocar
                    </Button>
                  </ActionsCell>
                </tr>
              ))}
            </tbody>
          </TableFrame>
        )}
      </CardContent>
    </Card>
  );
}
