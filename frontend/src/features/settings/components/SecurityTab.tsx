// "Seguridad": whether the signed-in user's authenticator-app MFA is on, its activation
// (a secret from the back end, then a code checked in the enrolment dialog) and its
// deactivation.

import { useReducer } from 'react';
import { ShieldCheck, ShieldOff } from 'lucide-react';
import { toast } from 'sonner';
import { Card, CardContent, CardHeader, Skeleton } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';
import { userTextOr } from '../../../lib/errorText';
import { useLoad } from '../../../lib/useLoad';
import { associateMfa, disableMfa, loadMfaEnabled, verifyMfa } from '../calls/settingsCalls';
import { canVerify, enrolmentReducer, NO_ENROLMENT, verifyFailureText } from '../model/mfa';
import { EnrolmentDialog } from './EnrolmentDialog';

export function SecurityTab({ email }: { email: string }) {
  // A failed status read shows MFA as inactive.
  const status = useLoad(loadMfaEnabled, [], { failure: '', initial: false });
  const [enrolment, dispatch] = useReducer(enrolmentReducer, NO_ENROLMENT);

  const startEnrolment = async () => {
    dispatch({ type: 'associating' });
    try {
      dispatch({ type: 'associated', secret: await associateMfa() });
    } catch (err) {
      dispatch({ type: 'associateFailed' });
      toast.error(userTextOr(err, 'Error al iniciar enrolamiento MFA'));
    }
  };

  const disable = async () => {
    dispatch({ type: 'errorCleared' });
    try {
      await disableMfa();
      status.setData(false);
      toast.success('MFA desactivado correctamente.');
    } catch (err) {
      toast.error(userTextOr(err, 'Error al desactivar MFA'));
    }
  };

  const verify = async () => {
    if (!canVerify(enrolment)) return;
    dispatch({ type: 'verifying' });
    try {
      await verifyMfa(enrolment.code);
      status.setData(true);
      dispatch({ type: 'verified' });
      toast.success('MFA activado correctamente.');
    } catch (err) {
      dispatch({ type: 'verifyFailed', text: verifyFailureText(err) });
    }
  };

  return (
    <Card>
      <CardHeader
        title="Autenticación de Dos Factores (MFA)"
        description="Mejora la seguridad de tu cuenta usando una app de autenticación como Google Authenticator o Authy."
      />
      <CardContent>
        {status.loading ? (
          <div className="flex flex-col gap-3">
            <Skeleton className="h-9 w-full" />
            <Skeleton className="h-9 w-2/3" />
          </div>
        ) : status.data ? (
          <div className="flex flex-wrap items-center justify-between gap-4">
            <div className="flex items-center gap-3">
              <ShieldCheck className="size-8 text-green-600" aria-hidden="true" />
              <div>
                <p className="font-medium">MFA Activo</p>
                <p className="text-sm text-muted-foreground">Se requiere un código de 6 dígitos al iniciar sesión.</p>
              </div>
            </div>
            <Button variant="destructive" onClick={() => void disable()}>
              Desactivar MFA
            </Button>
          </div>
        ) : (
          <div className="flex flex-wrap items-center justify-between gap-4">
            <div className="flex items-center gap-3">
              <ShieldOff className="size-8 text-muted-foreground" aria-hidden="true" />
              <div>
                <p className="font-medium">MFA Inactivo</p>
                <p className="text-sm text-muted-foreground">
                  Actívalo para añadir una capa extra de seguridad a tu cuenta.
                </p>
              </div>
            </div>
            <Button disabled={enrolment.associating} onClick={() => void startEnrolment()}>
              {enrolment.associating ? 'Preparando…' : 'Activar MFA'}
            </Button>
          </div>
        )}
      </CardContent>

      <EnrolmentDialog email={email} enrolment={enrolment} dispatch={dispatch} onVerify={() => void verify()} />
    </Card>
  );
}
