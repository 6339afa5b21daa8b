// "Configuración" (/settings, administrators only): the active community's general
// settings and the signed-in user's authenticator-app MFA, with the enrolment QR code
// drawn by the page itself.

import { Component, useState, type FormEvent, type ReactNode } from 'react';
import { Tabs } from 'radix-ui';
import { ShieldCheck, ShieldOff } from 'lucide-react';
import { QRCodeSVG } from 'qrcode.react';
import { toast } from 'sonner';
import { Dialog } from '../../components/Dialog';
import { DialogFooter } from '../../components/DialogFooter';
import { FormAlert, Input } from '../../components/fields';
import { FormField } from '../../components/FormField';
import { Card, CardContent, CardHeader, Skeleton } from '../../components/surfaces';
import { Button } from '../../components/ui/button';
import { AuthController } from '../../lib/calls/auth';
import { TenantController, type TenantResponse } from '../../lib/calls/tenant';
import { cn } from '../../lib/cn';
import { errorMessageOr, userTextOr } from '../../lib/errorText';
import { refusalCode } from '../../lib/refusal';
import { useLoad } from '../../lib/useLoad';
import { useAuthStore } from '../../stores/auth';
import { ValidatedForm } from '../../components/ValidatedForm';

export type { TenantResponse } from '../../lib/calls/tenant';

/** The TOTP key URI that the QR code encodes. */
export function totpURI(email: string, secret: string): string {
  return `otpauth://totp/Tolvia:${encodeURIComponent(email)}?secret=${secret}&issuer=Tolvia`;
}

/**
 * What a failed code check says under the code: the user pool's English account of a wrong
 * code never shows; a check that could not reach the program says so, since the code may be
 * right.
 */
export function verifyFailureText(failure: unknown): string {
  if (refusalCode(failure) === 'unavailable') return 'No se pudo verificar el código: sin conexión. Intenta de nuevo.';
  return userTextOr(failure, 'Código inválido. Intenta de nuevo.');
}

/** Digits only, at most six of them. */
function sixDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

/** Reports a failure to draw its child and then shows nothing. */
class DrawGuard extends Component<{ onError: () => void; children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  componentDidCatch() {
    this.props.onError();
  }
  render() {
    return this.state.failed ? null : this.props.children;
  }
}

export default function SettingsPage() {
  const profile = useAuthStore((s) => s.profile);
  const isAdmin = profile?.role === 'admin';
  const [tab, setTab] = useState('general');

  return (
    <div className="flex flex-col gap-6">
      <div>
        <h2 className="text-2xl font-semibold tracking-tight">Configuración</h2>
        <p className="text-sm text-muted-foreground">Administra los datos de tu comunidad</p>
      </div>
      {!isAdmin && (
        <div className="rounded-md border border-amber-300 bg-amber-50 px-4 py-3 text-sm text-amber-800">
          Solo los administradores pueden modificar la configuración.
        </div>
      )}
      <Tabs.Root value={tab} onValueChange={setTab} className="flex flex-col gap-4">
        <Tabs.List className="inline-flex w-fit gap-1 rounded-lg bg-muted p-1">
          {[
            ['general', 'General'],
            ['security', 'Seguridad'],
          ].map(([value, label]) => (
            <Tabs.Trigger
              key={value}
              value={value}
              className={cn(
                'rounded-md px-3 py-1.5 text-sm font-medium text-muted-foreground',
                'data-[state=active]:bg-background data-[state=active]:text-foreground data-[state=active]:shadow-sm',
              )}
            >
              {label}
            </Tabs.Trigger>
          ))}
        </Tabs.List>
        <Tabs.Content value="general">
          <GeneralTab canEditRole={isAdmin} />
        </Tabs.Content>
        <Tabs.Content value="security">
          <SecurityTab email={profile?.email ?? ''} />
        </Tabs.Content>
      </Tabs.Root>
    </div>
  );
}

function GeneralTab({ canEditRole }: { canEditRole: boolean }) {
  const tenant = useLoad(() => TenantController.GetTenant(), [], {
    failure: (reason) => errorMessageOr(reason, 'No se pudieron cargar los datos del tenant.'),
    onData: (t) => fill(t),
  });
  const loaded = tenant.data ?? null;
  const loading = tenant.loading;
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const error = saveError ?? tenant.error;
  const [name, setName] = useState('');
  const [dueDay, setDueDay] = useState('5');
  const [months, setMonths] = useState('3');

  const fill = (t: TenantResponse | null) => {
    setName(t?.name ?? '');
    setDueDay(String(t?.dueDay ?? 5));
    setMonths(String(t?.delinquencyMonths ?? 3));
  };

  const canEdit = canEditRole && loaded !== null;
  const disabled = saving || !canEdit;

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!canEdit) return;
    setSaving(true);
    setSaveError(null);
    try {
      const saved = await TenantController.UpdateTenant({
        name,
        dueDay: Number(dueDay),
        delinquencyMonths: Number(months),
        // The form does not show the two texts: they go back as last received.
        reminderTemplate: loaded?.reminderTemplate ?? '',
        delinquencyTemplate: loaded?.delinquencyTemplate ?? '',
      });
      tenant.setData(saved);
      fill(saved);
      toast.success('Configuración guardada correctamente.');
    } catch (err) {
      const text = errorMessageOr(err, 'No se pudo guardar la configuración.');
      setSaveError(text);
      toast.error(text);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Card>
      <CardHeader
        title="Información General"
        description="Nombre de la comunidad y día de vencimiento de las cuotas de pago."
      />
      <CardContent>
        {loading ? (
          <div className="flex flex-col gap-3">
            <Skeleton className="h-9 w-full" />
            <Skeleton className="h-9 w-full" />
            <Skeleton className="h-9 w-full" />
          </div>
        ) : (
          <ValidatedForm className="flex flex-col gap-4" onSubmit={(e) => void save(e)}>
            <FormField id="tenant-name" label="Nombre de la comunidad">
              <Input
                required
                placeholder="Ej: Tolvia Central"
                value={name}
                disabled={disabled}
                onChange={(e) => setName(e.target.value)}
              />
            </FormField>
            <FormField
              id="tenant-due-day"
              label="Día de vencimiento de cuota"
              description="Día del mes en que vencen las cuotas (de 1 a 28)."
            >
              <Input
                type="number"
                min={1}
                max={28}
                required
                placeholder="Ej: 5"
                value={dueDay}
                disabled={disabled}
                onChange={(e) => setDueDay(e.target.value)}
              />
            </FormField>
            <FormField
              id="tenant-months"
              label="Meses de morosidad"
              description="Meses sin pagar para considerar una residencia morosa (default: 3)."
            >
              <Input
                type="number"
                min={1}
                max={12}
                required
                placeholder="Ej: 3"
                value={months}
                disabled={disabled}
                onChange={(e) => setMonths(e.target.value)}
              />
            </FormField>
            <FormAlert message={error} />
            <div className="flex justify-end gap-2">
              <Button
                variant="outline"
                disabled={disabled}
                onClick={() => {
                  fill(loaded);
                  setSaveError(null);
                }}
              >
                Restablecer
              </Button>
              <Button type="submit" disabled={disabled}>
                {saving ? 'Guardando…' : 'Guardar'}
              </Button>
            </div>
          </ValidatedForm>
        )}
      </CardContent>
    </Card>
  );
}

function SecurityTab({ email }: { email: string }) {
  // A failed status read shows MFA as inactive.
  const status = useLoad(async () => Boolean((await AuthController.GetMFAStatus())?.enabled), [], {
    failure: '',
    initial: false,
  });
  const enabled = status.data;
  const loading = status.loading;
  const [secret, setSecret] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [mfaError, setMfaError] = useState<string | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [associating, setAssociating] = useState(false);
  const [verifying, setVerifying] = useState(false);
  const [qrFailed, setQrFailed] = useState(false);

  const forget = () => {
    setSecret(null);
    setCode('');
    setMfaError(null);
    setQrFailed(false);
  };

  const startEnrolment = async () => {
    forget();
    setAssociating(true);
    try {
      const answer = await AuthController.AssociateMFA();
      setSecret(answer.secretCode);
      setDialogOpen(true);
    } catch (err) {
      toast.error(userTextOr(err, 'Error al iniciar enrolamiento MFA'));
    } finally {
      setAssociating(false);
    }
  };

  const disable = async () => {
    setMfaError(null);
    try {
      await AuthController.DisableMFA();
      status.setData(false);
      toast.success('MFA desactivado correctamente.');
    } catch (err) {
      toast.error(userTextOr(err, 'Error al desactivar MFA'));
    }
  };

  const verify = async (event?: FormEvent) => {
    event?.preventDefault();
    if (code.length !== 6 || !secret || verifying) return;
    setVerifying(true);
    setMfaError(null);
    try {
      await AuthController.VerifyMFA(code);
      status.setData(true);
      setDialogOpen(false);
      setSecret(null);
      setCode('');
      toast.success('MFA activado correctamente.');
    } catch (err) {
      setMfaError(verifyFailureText(err));
    } finally {
      setVerifying(false);
    }
  };

  return (
    <Card>
      <CardHeader
        title="Autenticación de Dos Factores (MFA)"
        description="Mejora la seguridad de tu cuenta usando una app de autenticación como Google Authenticator o Authy."
      />
      <CardContent>
        {loading ? (
          <div className="flex flex-col gap-3">
            <Skeleton className="h-9 w-full" />
            <Skeleton className="h-9 w-2/3" />
          </div>
        ) : enabled ? (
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
            <Button disabled={associating} onClick={() => void startEnrolment()}>
              {associating ? 'Preparando…' : 'Activar MFA'}
            </Button>
          </div>
        )}
      </CardContent>

      <Dialog
        open={dialogOpen}
        onOpenChange={setDialogOpen}
        busy={verifying}
        onDismiss={forget}
        title="Activar Autenticación de Dos Factores"
        description="Escanea el código QR con tu app de autenticación o ingresa la clave manualmente, luego verifica con un código de 6 dígitos."
      >
        {!secret ? (
          <p className="text-sm text-muted-foreground">Preparando activación…</p>
        ) : (
          <ValidatedForm className="flex flex-col gap-4" onSubmit={(e) => void verify(e)}>
            {!qrFailed && (
              <div className="mx-auto rounded-md bg-white p-3">
                <DrawGuard onError={() => setQrFailed(true)}>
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
                onChange={(e) => setCode(sixDigits(e.target.value))}
              />
              <FormAlert message={mfaError} />
            </FormField>
            <DialogFooter
              onCancel={() => setDialogOpen(false)}
              submitLabel={verifying ? 'Verificando…' : 'Verificar y Activar'}
              submitDisabled={code.length !== 6 || !secret || verifying}
            />
          </ValidatedForm>
        )}
      </Dialog>
    </Card>
  );
}
