// The confirmation of an administrator's action on a house: deactivating or deleting it.

import { ConfirmDialog } from '../../components/ConfirmDialog';
import type { Residence } from '../../components/residence-filter';

export type ActionKind = 'deactivate' | 'delete';

export interface ActionDialogState {
  kind: ActionKind;
  open: boolean;
  target: Residence | null;
}

export const ACTION_TEXT: Record<
  ActionKind,
  { title: string; question: string; note: string; confirm: string; busy: string; failure: string }
> = {
  deactivate: {
    title: 'Dar de Baja',
    question: '¿Estás seguro de dar de baja la residencia',
    note: 'La residencia quedará marcada como inactiva.',
    confirm: 'Sí, dar de baja',
    busy: 'Dando de baja…',
    failure: 'No se pudo dar de baja la residencia.',
  },
  delete: {
    title: 'Eliminar Residencia',
    question: '¿Estás seguro de eliminar permanentemente la residencia',
    note: 'Esta acción eliminará la residencia de la base de datos de forma permanente. No se puede deshacer.',
    confirm: 'Sí, eliminar',
    busy: 'Eliminando…',
    failure: 'No se pudo eliminar la residencia.',
  },
};

interface Props {
  action: ActionDialogState;
  onOpenChange: (open: boolean) => void;
  onConfirm: () => Promise<void>;
}

export function ResidenceActionDialog({ action, onOpenChange, onConfirm }: Props) {
  return (
    <ConfirmDialog
      open={action.open}
      onOpenChange={onOpenChange}
      title={ACTION_TEXT[action.kind].title}
      description={
        <>
          {ACTION_TEXT[action.kind].question} <strong>{action.target?.houseId}</strong> de {action.target?.ownerName}?
        </>
      }
      confirmLabel={ACTION_TEXT[action.kind].confirm}
      busyLabel={ACTION_TEXT[action.kind].busy}
      destructive
      onConfirm={onConfirm}
    >
      <p className="text-sm text-muted-foreground">{ACTION_TEXT[action.kind].note}</p>
    </ConfirmDialog>
  );
}
