// The confirmation of a charge's revert.

import { toast } from 'sonner';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { errorMessageOr } from '../../../lib/errorText';
import { revertCharge } from '../calls/payments';
import type { HistoryCharge } from '../model/history';

interface Props {
  target: HistoryCharge | null;
  onClose: () => void;
  onReverted: () => void;
}

export function RevertChargeDialog({ target, onClose, onReverted }: Props) {
  const confirm = async () => {
    if (!target) return;
    try {
      await revertCharge(target.chargeID);
    } catch (failure) {
      toast.error(errorMessageOr(failure, 'No se pudo revertir el cargo.'));
      throw failure;
    }
    toast.success('Cargo revertido.');
    onClose();
    onReverted();
  };

  return (
    <ConfirmDialog
      title="Revertir cargo"
      description="¿Revertir este cargo? Esta acción no se puede deshacer."
      confirmLabel="Revertir"
      cancelLabel="Cancelar"
      destructive
      open={target !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
      onConfirm={confirm}
    />
  );
}
