// The templates tab: the community's templates by category; for administrators also the
// automatic seeding of the built-in ones, creation, editing and deletion (a treasurer
// only reads the list: the back end keeps those changes to administrators).

import { useCallback, useEffect, useState } from 'react';
import { Pencil, Plus, Trash2 } from 'lucide-react';
import { toast } from 'sonner';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { ErrorBox, Skeleton } from '../../../components/surfaces';
import { Badge } from '../../../components/ui/badge';
import { Button } from '../../../components/ui/button';
import { CommunicationController, type TemplateFields, type TemplateRecord } from '../../../lib/calls/communication';
import { errorMessageOr, userTextOr } from '../../../lib/errorText';
import { cn } from '../../../lib/cn';
import { CATEGORIES, categoryBadge, categoryLabel } from '../model/content';
import { HelpTip, TemplateEditor } from './TemplateEditor';

export const LIST_HELP =
  'Las plantillas permiten enviar correos masivos. Use variables como {{ownerName}}, {{houseID}} o {{tenantName}}; se reemplazan automáticamente por los datos de cada residencia.';

const FILTERS = [{ value: '', label: 'Todos' }, ...CATEGORIES.map((c) => ({ value: c.value, label: c.label }))];

/** The list without repeated ids: a later duplicate replaces the earlier one in place. */
export function uniqueTemplates(list: TemplateRecord[] | undefined): TemplateRecord[] {
  const byId = new Map<string, TemplateRecord>();
  for (const t of list ?? []) byId.set(t.id, t);
  return [...byId.values()];
}

export async function listTemplates(category: string): Promise<TemplateRecord[]> {
  const answer = await CommunicationController.ListTemplates(category ? { category } : {});
  return uniqueTemplates(answer.templates);
}

interface EditorState {
  open: boolean;
  mode: 'create' | 'edit';
  templateId: string | null;
  submitting: boolean;
  error: string | null;
  form: TemplateFields;
}

const EMPTY_FORM: TemplateFields = { name: '', category: 'general', subject: '', body: '' };

export interface TemplatesTabProps {
  isAdmin: boolean;
  communityName: string | null;
  /** Reloads the page's data (after a change or a seeding). */
  onChanged: () => void;
}

export function TemplatesTab({ isAdmin, communityName, onChanged }: TemplatesTabProps) {
  const [filter, setFilter] = useState('');
  const [templates, setTemplates] = useState<TemplateRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [toDelete, setToDelete] = useState<TemplateRecord | null>(null);
  const [editor, setEditor] = useState<EditorState>({
    open: false,
    mode: 'create',
    templateId: null,
    submitting: false,
    error: null,
    form: EMPTY_FORM,
  });

  const load = useCallback(async () => {
    setLoading(true);
    setFailed(false);
    try {
      let list = await listTemplates(filter);
      // Only an administrator may seed; a treasurer sees the list as it is.
      if (filter === '' && list.length === 0 && isAdmin) {
        let seeded = false;
        try {
          await CommunicationController.SeedBuiltInTemplates();
          seeded = true;
        } catch {
          seeded = false;
        }
        list = await listTemplates('');
        if (seeded) onChanged();
      }
      setTemplates(list);
    } catch {
      setFailed(true);
    } finally {
      setLoading(false);
    }
  }, [filter, isAdmin, onChanged]);

  useEffect(() => {
    void load();
  }, [load]);

  const openCreate = () =>
    setEditor({ open: true, mode: 'create', templateId: null, submitting: false, error: null, form: EMPTY_FORM });
  const openEdit = (t: TemplateRecord) =>
    setEditor({
      open: true,
      mode: 'edit',
      templateId: t.id,
      submitting: false,
      error: null,
      form: { name: t.name, category: t.category, subject: t.subject, body: t.body },
    });

  const save = async () => {
    setEditor((e) => ({ ...e, submitting: true, error: null }));
    try {
      if (editor.mode === 'create') {
        await CommunicationController.CreateTemplate(editor.form);
        toast.success('Plantilla creada exitosamente.');
      } else {
        await CommunicationController.UpdateTemplate({ id: editor.templateId ?? '', ...editor.form });
        toast.success('Plantilla actualizada exitosamente.');
      }
      setEditor((e) => ({ ...e, open: false, submitting: false }));
      void load();
      onChanged();
    } catch (err) {
      // A refusal the back end words in Spanish (a text above its size) is shown as it is.
      const fallback = 'Error al guardar la plantilla.';
      const error = err instanceof Error ? errorMessageOr(err, fallback) : userTextOr(err, fallback);
      setEditor((e) => ({ ...e, submitting: false, error }));
    }
  };

  const remove = async () => {
    const target = toDelete;
    setToDelete(null);
    if (!target) return;
    try {
      await CommunicationController.DeleteTemplate({ id: target.id });
      toast.success('Plantilla eliminada.');
      void load();
      onChanged();
    } catch (err) {
      toast.error(errorMessageOr(err, 'No se pudo eliminar la plantilla.'));
    }
  };

  return (
    <section className="flex flex-col gap-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h2 className="flex items-center gap-2 text-lg font-semibold">
            Plantillas <HelpTip text={LIST_HELP} />
          </h2>
          <p className="text-sm text-muted-foreground" data-testid="templates-count">
            {loading ? 'Cargando plantillas…' : `${templates.length} plantillas disponibles`}
          </p>
        </div>
        {isAdmin && (
          <Button onClick={openCreate}>
            <Plus className="size-4" aria-hidden="true" /> Crear plantilla
          </Button>
        )}
      </div>

      <div role="tablist" aria-label="Categorías" className="flex flex-wrap gap-1">
        {FILTERS.map((f) => (
          <button
            key={f.value || 'all'}
            type="button"
            role="tab"
            aria-selected={filter === f.value}
            className={cn(
              'rounded-md px-3 py-1 text-sm',
              filter === f.value ? 'bg-primary text-primary-foreground' : 'bg-muted text-muted-foreground',
            )}
            onClick={() => setFilter(f.value)}
          >
            {f.label}
          </button>
        ))}
      </div>

      {loading ? (
        <div className="flex flex-col gap-2" aria-hidden="true">
          {[0, 1, 2].map((i) => (
            <Skeleton key={i} className="h-14 w-full" />
          ))}
        </div>
      ) : failed ? (
        <ErrorBox>No se pudieron cargar las plantillas.</ErrorBox>
      ) : templates.length === 0 ? (
        filter ? (
          <p className="text-sm text-muted-foreground">No hay plantillas en esta categoría.</p>
        ) : isAdmin ? (
          <div className="flex flex-col items-start gap-2">
            <p className="text-sm text-muted-foreground">No hay plantillas. Cree la primera.</p>
            <Button variant="outline" onClick={openCreate}>
              Crear plantilla
            </Button>
          </div>
        ) : (
          <p className="text-sm text-muted-foreground">No hay plantillas.</p>
        )
      ) : (
        <ul className="flex flex-col divide-y rounded-md border" aria-label="Plantillas">
          {templates.map((t) => (
            <li key={t.id} className="flex items-center justify-between gap-3 p-3" data-testid="template-row">
              <div className="min-w-0">
                <div className="flex flex-wrap items-center gap-2">
                  <span className="font-medium">{t.name}</span>
                  <Badge variant={categoryBadge(t.category)}>{categoryLabel(t.category)}</Badge>
                  {t.isBuiltIn && <Badge variant="outline">Sistema</Badge>}
                </div>
                <p className="truncate text-sm text-muted-foreground">{t.subject}</p>
              </div>
              {isAdmin && (
              <div className="flex shrink-0 gap-1">
                <Button variant="ghost" size="icon" onClick={() => openEdit(t)}>
                  <Pencil className="size-4" aria-hidden="true" />
                  <span className="sr-only">Editar</span>
                </Button>
                <Button
                  variant="ghost"
                  size="icon"
                  disabled={t.isBuiltIn}
                  title={t.isBuiltIn ? 'No se puede eliminar una plantilla del sistema' : 'Eliminar plantilla'}
                  onClick={() => setToDelete(t)}
                >
                  <Trash2 className="size-4" aria-hidden="true" />
                  <span className="sr-only">Eliminar</span>
                </Button>
              </div>
              )}
            </li>
          ))}
        </ul>
      )}

      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(open) => !open && setToDelete(null)}
        title="Eliminar plantilla"
        description="¿Está seguro de que desea eliminar esta plantilla? Esta acción no se puede deshacer."
        cancelLabel="Cancelar"
        confirmLabel="Eliminar"
        destructive
        onConfirm={remove}
      />

      <TemplateEditor
        open={editor.open}
        mode={editor.mode}
        form={editor.form}
        onFormChange={(form) => setEditor((e) => ({ ...e, form }))}
        submitting={editor.submitting}
        error={editor.error}
        communityName={communityName}
        onSubmit={save}
        onClose={() => setEditor((e) => ({ ...e, open: false }))}
      />
    </section>
  );
}
