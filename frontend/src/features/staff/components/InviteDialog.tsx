// "Invitar Miembro del Staff": name, e-mail and role of a new member. A repeated press in
// one opening of the dialog carries the same submission key, so a retry after an unknown
// outcome finds its own invitation.

import { useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { Dialog } from '../../../components/Dialog';
import { DialogFooter } from '../../../components/DialogFooter';
import { Input } from '../../../components/fields';
import { FormField } from '../../../components/FormField';
import { ValidatedForm } from '../../../components/ValidatedForm';
import { useSubmissionKey } from '../../../lib/submission';
import { sendInvitation } from '../calls/staffCalls';
import { invitationFailure, NEW_INVITATION, type InvitationFields } from '../model/staff';
import { RoleSelect } from './RoleSelect';

interface InviteDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** After an invitation that is, or may be, stored: the invitations are read again. */
  onInvited: () => void;
}

export function InviteDialog({ open, onOpenChange, onInvited }: InviteDialogProps) {
  const [fields, setFields] = useState<InvitationFields>(NEW_INVITATION);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submissionKey = useSubmissionKey(open);
  const edit = (change: Partial<InvitationFields>) => setFields((current) => ({ ...current, ...change }));

  const change = (next: boolean) => {
    if (!next) {
      setFields(NEW_INVITATION);
      setError(null);
    }
    onOpenChange(next);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setSubmitting(true);
    setError(null);
    try {
      const answer = await sendInvitation(fields, submissionKey);
      if (answer?.warning) {
        // The invitation is stored but its notice was not sent: that is what the
        // administrator learns, never "sent".
        toast.warning(answer.warning, { duration: 10_000 });
      } else {
        toast.success(`Invitación enviada a ${fields.email}.`);
        toast.success('Invitación enviada.');
      }
      onInvited();
      change(false);
    } catch (err) {
      const failure = invitationFailure(err);
      setError(failure.text);
      // It may be stored: the list is read again while the dialog says so.
      if (failure.mayBeStored) onInvited();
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
            value={fields.name}
            disabled={submitting}
            onChange={(e) => edit({ name: e.target.value })}
          />
        </FormField>
        <FormField id="invite-email" label="Email">
          <Input
            type="email"
            required
            placeholder="persona@ejemplo.com"
            value={fields.email}
            disabled={submitting}
            onChange={(e) => edit({ email: e.target.value })}
          />
        </FormField>
        <FormField id="invite-role" label="Rol">
          <RoleSelect value={fields.role} onChange={(role) => edit({ role })} disabled={submitting} />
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
