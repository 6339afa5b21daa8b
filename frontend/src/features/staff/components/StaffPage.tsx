// The staff page (/staff, administrators only): the members of the active community with
// their role and status, the changes an administrator makes to them, the invitation of new
// members and the community's pending invitations. The page reads the two lists and says
// which dialog is open; each card and dialog does its own work.

import { useState } from 'react';
import { UserPlus } from 'lucide-react';
import { Button } from '../../../components/ui/button';
import { errorMessageOr } from '../../../lib/errorText';
import { useLoad } from '../../../lib/useLoad';
import { useAuthStore } from '../../../stores/auth';
import { loadInvitations, loadStaff } from '../calls/staffCalls';
import type { ConfirmationTarget } from '../model/staff';
import { ConfirmationDialogs } from './ConfirmationDialogs';
import { InviteDialog } from './InviteDialog';
import { MembersCard } from './MembersCard';
import { PendingInvitations } from './PendingInvitations';
import { RoleDialog } from './RoleDialog';

export function StaffPage() {
  const ownEmail = useAuthStore((s) => s.profile?.email);
  const staff = useLoad(loadStaff, [], {
    failure: (reason) => errorMessageOr(reason, 'No se pudo cargar el personal.'),
    initial: [],
  });
  const invitations = useLoad(loadInvitations, [], {
    failure: 'No se pudieron cargar las invitaciones.',
    initial: [],
  });
  const [inviteOpen, setInviteOpen] = useState(false);
  const [confirm, setConfirm] = useState<ConfirmationTarget | null>(null);
  const [roleTarget, setRoleTarget] = useState<{ email: string; role: string } | null>(null);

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

      <MembersCard
        list={staff}
        ownEmail={ownEmail}
        onReset={(member) => setConfirm({ kind: 'reset', member })}
        onRole={(member) => setRoleTarget({ email: member.email, role: member.role })}
        onDeactivate={(member) => setConfirm({ kind: 'deactivate', member })}
        onDelete={(member) => setConfirm({ kind: 'delete', member })}
      />

      <PendingInvitations list={invitations} />

      <ConfirmationDialogs target={confirm} onClose={() => setConfirm(null)} onDone={staff.reload} />

      <RoleDialog
        target={roleTarget}
        onClose={() => setRoleTarget(null)}
        onChanged={() => {
          setRoleTarget(null);
          void staff.reload();
        }}
      />

      <InviteDialog open={inviteOpen} onOpenChange={setInviteOpen} onInvited={() => void invitations.reload()} />
    </div>
  );
}

export default StaffPage;
