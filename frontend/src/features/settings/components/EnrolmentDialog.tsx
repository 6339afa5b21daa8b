// The enrolment dialog: the secret as a QR code drawn here (and as text to type, alone when
// the code cannot be drawn) and the six-digit code that turns MFA on.

import type { Dispatch } from 'react';
import { QRCodeSVG } from 'qrcode.react';
import { Dialog } from '../../../components/Dialog';
import { DialogFooter } from '../../../components/DialogFooter';
import { FormAlert, Input } from '../../../components/fields';
import { FormField } from '../../../components/FormField';
import { ValidatedForm } from '../../../components/ValidatedForm';
import { canVerify, totpURI, type Enrolment, type EnrolmentAction } from '../model/mfa';
import { DrawGuard } from './DrawGuard';

interface EnrolmentDialogProps {
  email: string;
  enrolment: Enrolment;
  dispatch: Dispatch<EnrolmentAction>;
  onVerify: () => void;
}

export function EnrolmentDialog({ email, enrolment, dispatch, onVerify }: EnrolmentDialogProps) {
  const { secret, code, error, verifying, qrFailed } = enrolment;
  return (
    <Dialog
      open={enrolment.dialogOpen}
      onOpenChange={(open) => dispatch({ type: 'dialog', open })}
      busy={verifying}
      onDismiss={() => dispatch({ type: 'dismissed' })}
      title="Activar Autenticación de Dos Factores"
      description="Escanea el código QR con tu app de autenticación o ingresa la clave manualmente, luego verifica con un código de 6 dígitos."
    >
      {!secret ? (
        <p className="text-sm text-muted-foreground">Preparando activación…</p>
      ) : (
        <ValidatedForm
          className="flex flex-col gap-4"
          onSubmit={(e) => {
            e.preventDefault();
            onVerify();
          }}
        >
          {!qrFailed && (
            <div className="mx-auto rounded-md bg-white p-3">
              <DrawGuard onError={() => dispatch({ type: 'qrFailed' })}>
                <QRCodeSVG
                  value={totpURI(email, secret)}
                  size={176}
                  role="img"
                  aria-label="Código QR para autenticación de dos factores"
                  title="Código QR para autenticación de dos factores"
                />
              </DrawGuard>
            </div>
          )}
          <div className="rounded-md bg-muted p-3 text-sm">
            <p className="text-muted-foreground">
              {qrFailed
                ? 'No se pudo cargar el código QR. Ingresa esta clave manualmente en tu app de autenticación:'
                : 'O ingresa esta clave manualmente:'}
            </p>
            <p data-testid="mfa-secret" className="mt-1 select-all break-all font-mono font-bold">
              {secret}
            </p>
          </div>
          <FormField id="mfa-enrol-code" label="Código de verificación">
            <Input
              autoFocus
              inputMode="numeric"
              maxLength={6}
              placeholder="123456"
              value={code}
              onChange={(e) => dispatch({ type: 'typed', text: e.target.value })}
            />
            <FormAlert message={error} />
          </FormField>
          <DialogFooter
            onCancel={() => dispatch({ type: 'dialog', open: false })}
            submitLabel={verifying ? 'Verificando…' : 'Verificar y Activar'}
            submitDisabled={!canVerify(enrolment)}
          />
        </ValidatedForm>
      )}
    </Dialog>
  );
}
