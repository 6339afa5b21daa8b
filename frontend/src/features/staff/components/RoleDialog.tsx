// "Cambiar Rol": the new role of one member. A refusal stays inside the dialog.

import { useEffect, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog';
import { DialogFooter } from '../../../components/DialogFooter';
import { FormField } from '../../../components/FormField';
import { ValidatedForm } from '../../../components/ValidatedForm';
import { errorMessageOr } from '../../../lib/errorText';
import { changeRole } from '../calls/staffCalls';
import { DEFAULT_ROLE, ROLE_CHANGE_FAILED } from '../model/staff';
import { RoleSelect } from './RoleSelect';

interface RoleDialogProps {
  target: { email: string; role: string } | null;
  onClose: () => void;
  onChanged: () => void;
}

export function RoleDialog({ target, onClose, onChanged }: RoleDialogProps) {
  const [role, setRole] = useState(DEFAULT_ROLE);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (target) {
      setRole(target.role || DEFAULT_ROLE);
      setError(null);
    }
  }, [target]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!target?.email) return;
    setSubmitting(true);
    setError(null);
    try {
      await changeRole(target.email, role);
      onChanged();
    } catch (err) {
      setError(errorMessageOr(err, ROLE_CHANGE_FAILED));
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
