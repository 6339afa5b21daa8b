// "Personal": the community's members with their role and status, and the buttons of the
// changes an administrator makes to each (none on the administrator's own row).

import { Pencil, Trash2 } from 'lucide-react';
import { StatusBadge } from '../../../components/StatusBadge';
import { Card, CardContent, CardHeader, listSummary, LoadError, Skeleton } from '../../../components/surfaces';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../../components/table';
import { Button } from '../../../components/ui/button';
import type { Loaded } from '../../../lib/useLoad';
import type { StaffMember } from '../calls/staffCalls';
import { capitalized } from '../model/staff';

export interface MemberActions {
  onReset: (m: StaffMember) => void;
  onRole: (m: StaffMember) => void;
  onDeactivate: (m: StaffMember) => void;
  onDelete: (m: StaffMember) => void;
}

interface MembersCardProps extends MemberActions {
  list: Loaded<StaffMember[]>;
  ownEmail: string | undefined;
}

export function MembersCard({ list, ownEmail, ...actions }: MembersCardProps) {
  const { data: members, loading, error } = list;
  return (
    <Card>
      <CardHeader title="Personal" description={listSummary(loading, error, 'Cargando personal…', `${members.length} miembros registrados`)} />
      <CardContent>
        {loading ? (
          <div className="flex flex-col gap-2">
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} className="h-10 w-full" />
            ))}
          </div>
        ) : error ? (
          <LoadError error={error} onRetry={() => void list.reload()} />
        ) : members.length === 0 ? (
          <p className="text-sm text-muted-foreground">No hay miembros del staff registrados.</p>
        ) : (
          <MembersTable members={members} ownEmail={ownEmail} {...actions} />
        )}
      </CardContent>
    </Card>
  );
}

interface MembersTableProps extends MemberActions {
  members: StaffMember[];
  ownEmail: string | undefined;
}

function MembersTable({ members, ownEmail, onReset, onRole, onDeactivate, onDelete }: MembersTableProps) {
  return (
    <TableFrame label="Personal">
      <thead>
        <HeadRow titles={['Nombre', 'Email', 'Rol', 'Estado', 'Acciones']} lastRight />
      </thead>
      <tbody>
        {members.map((m) => {
          const own = m.email === ownEmail;
          return (
            <tr key={m.email} data-email={m.email} className="border-b border-border last:border-0">
              <TextCell className="py-2 pr-4 font-semibold" text={m.name} />
              <TextCell className="py-2 pr-4" text={m.email} />
              <OneLineCell className="py-2 pr-4">{capitalized(m.role)}</OneLineCell>
              <td className="py-2 pr-4">
                <StatusBadge status={m.status} />
              </td>
              <ActionsCell className="py-2">
                <Button size="sm" variant="outline" disabled={own} onClick={() => onReset(m)}>
                  <Pencil aria-hidden="true" />
                  Restablecer Contraseña
                </Button>
                <Button size="sm" variant="outline" disabled={own} onClick={() => onRole(m)}>
                  <Pencil aria-hidden="true" />
                  Cambiar Rol
                </Button>
                {m.status === 'active' ? (
                  <Button size="sm" variant="destructive" disabled={own} onClick={() => onDeactivate(m)}>
                    <Trash2 aria-hidden="true" />
                    Dar de Baja
                  </Button>
                ) : (
                  <Button size="sm" variant="destructive" disabled={own} onClick={() => onDelete(m)}>
                    <Trash2 aria-hidden="true" />
                    Eliminar
                  </Button>
                )}
              </ActionsCell>
            </tr>
          );
        })}
      </tbody>
    </TableFrame>
  );
}
