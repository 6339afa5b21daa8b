// "General": the community's name, the due day of the fees and the delinquency months. Only
// an administrator edits them, and only once they are loaded.

import { useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { FormAlert, Input } from '../../../components/fields';
import { FormField } from '../../../components/FormField';
import { Card, CardContent, CardHeader, Skeleton } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';
import { ValidatedForm } from '../../../components/ValidatedForm';
import { errorMessageOr } from '../../../lib/errorText';
import { useLoad } from '../../../lib/useLoad';
import { loadTenant, saveTenant } from '../calls/settingsCalls';
import { tenantFields, tenantUpdate, type TenantFields } from '../model/tenantForm';

export function GeneralTab({ canEditRole }: { canEditRole: boolean }) {
  const [fields, setFields] = useState<TenantFields>(() => tenantFields(null));
  const tenant = useLoad(loadTenant, [], {
    failure: (reason) => errorMessageOr(reason, 'No se pudieron cargar los datos de la comunidad.'),
    onData: (t) => setFields(tenantFields(t)),
  });
  const loaded = tenant.data ?? null;
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const error = saveError ?? tenant.error;
  const edit = (change: Partial<TenantFields>) => setFields((current) => ({ ...current, ...change }));

  const canEdit = canEditRole && loaded !== null;
  const disabled = saving || !canEdit;

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!canEdit) return;
    setSaving(true);
    setSaveError(null);
    try {
      const saved = await saveTenant(tenantUpdate(fields, loaded));
      tenant.setData(saved);
      setFields(tenantFields(saved));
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
        {tenant.loading ? (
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
                value={fields.name}
                disabled={disabled}
                onChange={(e) => edit({ name: e.target.value })}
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
                value={fields.dueDay}
                disabled={disabled}
                onChange={(e) => edit({ dueDay: e.target.value })}
              />
            </FormField>
            <FormField
              id="tenant-months"
              label="Meses de morosidad"
              description="Meses sin pagar para considerar una residencia morosa (predeterminado: 3)."
            >
              <Input
                type="number"
                min={1}
                max={12}
                required
                placeholder="Ej: 3"
                value={fields.months}
                disabled={disabled}
                onChange={(e) => edit({ months: e.target.value })}
              />
            </FormField>
            <FormAlert message={error} />
            <div className="flex justify-end gap-2">
              <Button
                variant="outline"
                disabled={disabled}
                onClick={() => {
                  setFields(tenantFields(loaded));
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
