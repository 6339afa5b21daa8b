// The templates tab: the community's templates by category; for administrators also the
// automatic seeding of the built-in ones, creation, editing and deletion (a treasurer
// only reads the list: the back end keeps those changes to administrators).

import { useCallback, useEffect, useState } from 'react';
import { Plus } from 'lucide-react';
import { toast } from 'sonner';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { listSummary } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';
import type { TemplateRecord } from '../../../lib/calls/communication';
import { cn } from '../../../lib/cn';
import { errorMessageOr, isOutcomeUnknown, outcomeUnknownText, userTextOr } from '../../../lib/errorText';
import { deleteTemplate, listTemplates, saveTemplate, seedBuiltInTemplates, templateForm } from '../calls/communicationCalls';
import { CLOSED_EDITOR, creating, editing, FILTERS, LIST_HELP, type EditorState } from '../model/templates';
import { HelpTip, TemplateEditor } from './TemplateEditor';
import { TemplateList } from './TemplateList';

export interface TemplatesTabProps {
  isAdmin: boolean;
  communityName: string | null;
  /** Reloads the page's data (after a change or a seeding). */
  onChanged: () => void;
}

const TEMPLATE_UNCONFIRMED =
  'No se pudo confirmar si se guardó la plantilla. Revise la lista de plantillas antes de intentarlo de nuevo.';

export function TemplatesTab({ isAdmin, communityName, onChanged }: TemplatesTabProps) {
  const [filter, setFilter] = useState('');
  const [templates, setTemplates] = useState<TemplateRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [toDelete, setToDelete] = useState<TemplateRecord | null>(null);
  const [editor, setEditor] = useState<EditorState>(CLOSED_EDITOR);

  const load = useCallback(async () => {
    setLoading(true);
    setFailed(false);
    try {
      let list = await listTemplates(filter);
      // Only an administrator may seed; a treasurer sees the list as it is.
      if (filter === '' && list.length === 0 && isAdmin) {
        const seeded = await seedBuiltInTemplates();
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

  const openCreate = () => setEditor(creating());
  const openEdit = (t: TemplateRecord) => setEditor(editing(t.id, templateForm(t)));

  const save = async () => {
    setEditor((e) => ({ ...e, submitting: true, error: null }));
    try {
      if (editor.mode === 'create') {
        await saveTemplate(null, editor.form, editor.submissionKey);
        toast.success('Plantilla creada exitosamente.');
      } else {
        await saveTemplate(editor.templateId ?? '', editor.form);
        toast.success('Plantilla actualizada exitosamente.');
      }
      setEditor((e) => ({ ...e, open: false, submitting: false }));
      void load();
      onChanged();
    } catch (err) {
      if (isOutcomeUnknown(err)) {
        // It may be stored: the list is read again, and a press again (same key) finds it.
        const error = outcomeUnknownText(err, TEMPLATE_UNCONFIRMED);
        setEditor((e) => ({ ...e, submitting: false, error }));
        void load();
        return;
      }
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
      await deleteTemplate(target.id);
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
            {listSummary(loading, failed, 'Cargando plantillas…', `${templates.length} plantillas disponibles`)}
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

      <TemplateList
        templates={templates}
        loading={loading}
        failed={failed}
        filter={filter}
        isAdmin={isAdmin}
        onCreate={openCreate}
        onEdit={openEdit}
        onDelete={setToDelete}
        onRetry={() => void load()}
      />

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
