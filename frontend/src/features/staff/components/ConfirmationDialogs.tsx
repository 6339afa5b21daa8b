// The three confirmations of a change to a member (dar de baja, restablecer la contraseña,
// eliminar). The change runs from here; a failure is told in a notice and keeps its dialog
// open, a success reads the members again.

import type { ReactNode } from 'react';
import { toast } from 'sonner';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { applyConfirmation, type StaffMember } from '../calls/staffCalls';
import { confirmationFailureText, PASSWORD_RESET_DONE, type ConfirmationTarget } from '../model/staff';

interface ConfirmationDialogsProps {
  target: ConfirmationTarget | null;
  onClose: () => void;
  /** After a change carried out: the members are read again. */
  onDone: () => Promise<void>;
}

const who = (member: StaffMember) => (
  <>
    <strong>{member.name}</strong> ({member.email})
  </>
);

export function ConfirmationDialogs({ target, onClose, onDone }: ConfirmationDialogsProps) {
  const run = async () => {
    if (!target) return;
    const { kind, member } = target;
    try {
      await applyConfirmation(kind, member);
      if (kind === 'reset') toast.success(PASSWORD_RESET_DONE);
    } catch (err) {
      toast.error(confirmationFailureText(kind, err));
      throw err;
    }
    await onDone();
  };
  const described = (text: (member: StaffMember) => ReactNode) => target && text(target.member);
  const closed = (open: boolean) => !open && onClose();

  return (
    <>
      <ConfirmDialog
        open={target?.kind === 'deactivate'}
        onOpenChange={closed}
        title="Dar de Baja"
        description={described((member) => (
          <>
            ¿Estás seguro de dar de baja a {who(member)}? El usuario será desactivado del sistema, por lo que no podrá
            iniciar sesión. Esta acción se puede revertir en cualquier momento.
          </>
        ))}
        confirmLabel="Sí, dar de baja"
        destructive
        onConfirm={run}
      />
      <ConfirmDialog
        open={target?.kind === 'reset'}
        onOpenChange={closed}
        title="Restablecer Contraseña"
        description={described((member) => (
          <>
            ¿Estás seguro de restablecer la contraseña de {who(member)}? Se enviará un correo con una nueva contraseña
            temporal al usuario, quien deberá cambiarla en su próximo inicio de sesión.
          </>
        ))}
        confirmLabel="Sí, restablecer"
        onConfirm={run}
      />
      <ConfirmDialog
        open={target?.kind === 'delete'}
        onOpenChange={closed}
        title="Eliminar Staff"
        description={described((member) => (
          <>¿Estás seguro de eliminar permanentemente a {who(member)}? Esta acción no se puede deshacer.</>
        ))}
        confirmLabel="Sí, eliminar"
        destructive
        onConfirm={run}
      />
    </>
  );
}
