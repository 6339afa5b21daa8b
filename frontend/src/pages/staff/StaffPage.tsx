// The staff page (/staff, administrators only): the members of the active community with
// their role and status, the changes an administrator makes to them, the invitation of new
// members and the community's pending invitations.

import { useEffect, useState, type FormEvent } from 'react';
import { Pencil, Trash2, UserPlus } from 'lucide-react';
import { toast } from 'sonner';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { Dialog } from '../../components/Dialog';
import { DialogFooter } from '../../components/DialogFooter';
import { Input, NativeSelect } from '../../components/fields';
import { FormField } from '../../components/FormField';
import { StatusBadge } from '../../components/StatusBadge';
import { Card, CardContent, CardHeader, ErrorBox, Skeleton } from '../../components/surfaces';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../components/table';
import { Button } from '../../components/ui/button';
import { InvitationController, type TenantInvitation } from '../../lib/calls/invitation';
import { StaffController, type StaffMember } from '../../lib/calls/staff';
import { errorMessageOr, isOutcomeUnknown, outcomeUnknownText, userTextOr } from '../../lib/errorText';
import { useSubmissionKey } from '../../lib/submission';
import { roleLabel } from '../../lib/roles';
import { useLoad, type Loaded } from '../../lib/useLoad';
import { useAuthStore } from '../../stores/auth';
import { ValidatedForm } from '../../components/ValidatedForm';

export type { StaffMember } from '../../lib/calls/staff';
export type { TenantInvitation } from '../../lib/calls/invitation';

/** The stored role value with its first letter in capitals. */
export function capitalized(text: string): string {
  return text ? text[0].toUpperCase() + text.slice(1) : text;
}

type Confirmation = 'deactivate' | 'reset' | 'delete';

export default function StaffPage() {
  const ownEmail = useAuthStore((s) => s.profile?.email);

  const staff = useLoad(async () => (await StaffController.ListStaff()).staff ?? [], [], {
    failure: (reason) => errorMessageOr(reason, 'No se pudo cargar el personal.'),
    initial: [],
  });
  const { data: members, loading, error } = staff;
  const [inviteOpen, setInviteOpen] = useState(false);
  const invitations = useLoad(async () => (await InvitationController.ListTenantInvitations()).invitations ?? [], [], {
    failure: 'No se pudieron cargar las invitaciones.',
    initial: [],
  });
  const [confirm, setConfirm] = useState<{ kind: Confirmation; member: StaffMember } | null>(null);
  const [roleDialog, setRoleDialog] = useState<{ email: string; role: string } | null>(null);

  const runConfirmation = async () => {
    if (!confirm) return;
    const { kind, member } = confirm;
    try {
      if (kind === 'deactivate') {
        await StaffController.DeactivateStaff({ email: member.email });
      } else if (kind === 'delete') {
        await StaffController.DeleteStaff({ email: member.email });
      } else {
        await StaffController.ResetStaffPassword({ email: member.email });
        toast.success('Contraseña restablecida. Se ha enviado un correo con la nueva contraseña temporal.');
      }
    } catch (err) {
      if (kind === 'deactivate') toast.error(errorMessageOr(err, 'No se pudo dar de baja el miembro del staff.'));
      else if (kind === 'delete') toast.error(errorMessageOr(err, 'No se pudo eliminar el miembro del staff.'));
      // A reset whose e-mail was not sent says so (and that it can be repeated).
      else toast.error(userTextOr(err, 'No se pudo restablecer la contraseña.'));
      throw err;
    }
    await staff.reload();
  };

  const who = (member: StaffMember) => (
    <>
      <strong>{member.name}</strong> ({member.email})
    </>
  );

  return (
    <div className="flex flex-col gap-6">
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h2 className="text-2xl font-semibold tracking-tight">Staff</h2>
          <p className="text-sm text-muted-foreground">Administración de usuarios internos</p>
        </div>
        <Button onClick={() => setInviteOpen(true)}>
          <UserPlus aria-hidden="true" />
          Invitar
        </Button>
      </div>

      <Card>
        <CardHeader
          title="Personal"
          description={loading ? 'Cargando personal…' : `${members.length} miembros registrados`}
        />
        <CardContent>
          {loading ? (
            <div className="flex flex-col gap-2">
              {[0, 1, 2, 3].map((i) => (
                <Skeleton key={i} className="h-10 w-full" />
              ))}
            </div>
          ) : error ? (
            <ErrorBox>{error}</ErrorBox>
          ) : members.length === 0 ? (
            <p className="text-sm text-muted-foreground">No hay miembros del staff registrados.</p>
          ) : (
            <MembersTable
              members={members}
              ownEmail={ownEmail}
              onReset={(m) => setConfirm({ kind: 'reset', member: m })}
              onRole={(m) => setRoleDialog({ email: m.email, role: m.role })}
              onDeactivate={(m) => setConfirm({ kind: 'deactivate', member: m })}
              onDelete={(m) => setConfirm({ kind: 'delete', member: m })}
            />
          )}
        </CardContent>
      </Card>

      <PendingInvitations list={invitations} />

      <ConfirmDialog
        open={confirm?.kind === 'deactivate'}
        onOpenChange={(open) => !open && setConfirm(null)}
        title="Dar de Baja"
        description={
          confirm && (
            <>
              ¿Estás seguro de dar de baja a {who(confirm.member)}? El usuario será desactivado del sistema, por lo que
              no podrá iniciar sesión. Esta acción se puede revertir en cualquier momento.
            </>
          )
        }
        confirmLabel="Sí, dar de baja"
        destructive
        onConfirm={runConfirmation}
      />
      <ConfirmDialog
        open={confirm?.kind === 'reset'}
        onOpenChange={(open) => !open && setConfirm(null)}
        title="Restablecer Contraseña"
        description={
          confirm && (
            <>
              ¿Estás seguro de restablecer la contraseña de {who(confirm.member)}? Se enviará un correo con una nueva
              contraseña temporal al usuario, quien deberá cambiarla en su próximo inicio de sesión.
            </>
          )
        }
        confirmLabel="Sí, restablecer"
        onConfirm={runConfirmation}
      />
      <ConfirmDialog
        open={confirm?.kind === 'delete'}
        onOpenChange={(open) => !open && setConfirm(null)}
        title="Eliminar Staff"
        description={
          confirm && (
            <>¿Estás seguro de eliminar permanentemente a {who(confirm.member)}? Esta acción no se puede deshacer.</>
          )
        }
        confirmLabel="Sí, eliminar"
        destructive
        onConfirm={runConfirmation}
      />

      <RoleDialog
        target={roleDialog}
        onClose={() => setRoleDialog(null)}
        onChanged={() => {
          setRoleDialog(null);
          void staff.reload();
        }}
      />

      <InviteDialog
        open={inviteOpen}
        onOpenChange={setInviteOpen}
        onInvited={() => void invitations.reload()}
      />
    </div>
  );
}

interface MembersTableProps {
  members: StaffMember[];
  ownEmail: string | undefined;
  onReset: (m: StaffMember) => void;
  onRole: (m: StaffMember) => void;
  onDeactivate: (m: StaffMember) => void;
  onDelete: (m: StaffMember) => void;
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

function RoleSelect({ value, onChange, disabled }: { value: string; onChange: (v: string) => void; disabled?: boolean }) {
  return (
    <NativeSelect value={value} disabled={disabled} onChange={(e) => onChange(e.target.value || 'treasurer')}>
      <option value="admin">Administrador</option>
      <option value="treasurer">Tesorero</option>
    </NativeSelect>
  );
}

interface RoleDialogProps {
  target: { email: string; role: string } | null;
  onClose: () => void;
  onChanged: () => void;
}

function RoleDialog({ target, onClose, onChanged }: RoleDialogProps) {
  const [role, setRole] = useState('treasurer');
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (target) {
      setRole(target.role || 'treasurer');
      setError(null);
    }
  }, [target]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!target?.email) return;
    setSubmitting(true);
    setError(null);
    try {
      await StaffController.ChangeStaffRole({ email: target.email, newRole: role });
      onChanged();
    } catch (err) {
      setError(errorMessageOr(err, 'No se pudo cambiar el rol.'));
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <Dialog
      open={target !== null}
      onOpenChange={(open) => !open && onClose()}
      busy={submitting}
      title="Cambiar Rol"
      description={`Selecciona el nuevo rol para ${target?.email ?? ''}.`}
    >
      <ValidatedForm className="flex flex-col gap-4" onSubmit={(e) => void submit(e)}>
        <FormField id="role-select" label="Rol">
          <RoleSelect value={role} onChange={setRole} disabled={submitting} />
        </FormField>
        <DialogFooter error={error} busy={submitting} onCancel={onClose} />
      </ValidatedForm>
    </Dialog>
  );
}

interface InviteDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onInvited: () => void;
}

const INVITATION_UNCONFIRMED =
  'No se pudo confirmar si se guardó la invitación. Revise la lista de invitaciones antes de intentarlo de nuevo.';

function InviteDialog({ open, onOpenChange, onInvited }: InviteDialogProps) {
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [role, setRole] = useState('treasurer');
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submissionKey = useSubmissionKey(open);

  const reset = () => {
    setName('');
    setEmail('');
    setRole('treasurer');
    setError(null);
  };

  const change = (next: boolean) => {
    if (!next) reset();
    onOpenChange(next);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setSubmitting(true);
    setError(null);
    try {
      const answer = await InvitationController.CreateInvitation({ name, email, role, submissionKey });
      if (answer?.warning) {
        // The invitation is stored but its notice was not sent: that is what the
        // administrator learns, never "sent".
        toast.warning(answer.warning, { duration: 10_000 });
      } else {
        toast.success(`Invitación enviada a ${email}.`);
        toast.success('Invitación enviada.');
      }
      onInvited();
      change(false);
    } catch (err) {
      if (isOutcomeUnknown(err)) {
        // It may be stored: the list is read again while the dialog says so.
        setError(outcomeUnknownText(err, INVITATION_UNCONFIRMED));
        onInvited();
        return;
      }
      const fallback = 'No se pudo enviar la invitación.';
      setError(err instanceof Error ? errorMessageOr(err, fallback) : userTextOr(err, fallback));
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={change}
      busy={submitting}
      title="Invitar Miembro del Staff"
      description="Se enviará una invitación al correo indicado. La persona deberá aceptarla para unirse a la comunidad."
    >
      <ValidatedForm className="flex flex-col gap-4" onSubmit={(e) => void submit(e)}>
        <FormField id="invite-name" label="Nombre">
          <Input
            required
            placeholder="Nombre completo"
            value={name}
            disabled={submitting}
            onChange={(e) => setName(e.target.value)}
          />
        </FormField>
        <FormField id="invite-email" label="Email">
          <Input
            type="email"
            required
            placeholder="persona@ejemplo.com"
            value={email}
            disabled={submitting}
            onChange={(e) => setEmail(e.target.value)}
          />
        </FormField>
        <FormField id="invite-role" label="Rol">
          <RoleSelect value={role} onChange={setRole} disabled={submitting} />
        </FormField>
        <DialogFooter
          error={error}
          busy={submitting}
          onCancel={() => change(false)}
          submitLabel="Enviar Invitación"
          busyLabel="Enviando…"
        />
      </ValidatedForm>
    </Dialog>
  );
}

function PendingInvitations({ list }: { list: Loaded<TenantInvitation[]> }) {
  const { data: invitations, loading, error } = list;
  const [revoking, setRevoking] = useState<string | null>(null);

  const revoke = async (email: string) => {
    setRevoking(email);
    try {
      await InvitationController.RevokeInvitation({ email });
      await list.reload();
    } catch {
      list.setError('No se pudo revocar la invitación.');
    } finally {
      setRevoking(null);
    }
  };

  const pending = invitations.filter((i) => i.status === 'pending');

  return (
    <Card>
      <CardHeader
        title="Invitaciones Pendientes"
        description={loading ? 'Cargando invitaciones…' : `${pending.length} invitaciones pendientes`}
      />
      <CardContent>
        {loading ? (
          <div className="flex flex-col gap-2">
            <Skeleton className="h-10 w-full" />
            <Skeleton className="h-10 w-full" />
          </div>
        ) : error ? (
          <ErrorBox>{error}</ErrorBox>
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

