// The template editor: name, category, subject and a Markdown body with its toolbar and the
// variable buttons, beside a live preview of the body with sample values.

import { useRef, useState, type FormEvent } from 'react';
import { Bold, Heading, HelpCircle, Italic, Link, List } from 'lucide-react';
import { Dialog } from '../../../components/Dialog';
import { DialogFooter } from '../../../components/DialogFooter';
import { FormField } from '../../../components/FormField';
import { Input, NativeSelect } from '../../../components/fields';
import { Button } from '../../../components/ui/button';
import { Tooltip } from '../../../components/ui/tooltip';
import type { TemplateFields } from '../../../lib/calls/communication';
import { CATEGORIES, TOOLBAR, VARIABLES, insertAtCursor, renderPreview, sampleValues, type TextEdit } from '../model/content';
import { ValidatedForm } from '../../../components/ValidatedForm';

export const EDITOR_HELP =
  'Use variables como {{ownerName}}, {{houseID}} o {{tenantName}} en el asunto o cuerpo. Se reemplazan automáticamente por los datos de cada residencia al enviar la comunicación.';

const TOOL_ICONS = { bold: Bold, italic: Italic, heading: Heading, list: List, link: Link } as const;

export interface TemplateEditorProps {
  open: boolean;
  mode: 'create' | 'edit';
  form: TemplateFields;
  onFormChange: (form: TemplateFields) => void;
  submitting: boolean;
  error: string | null;
  communityName: string | null;
  onSubmit: () => void;
  onClose: () => void;
}

/** The help button of the templates: its tip on hover or focus. */
export function HelpTip({ text }: { text: string }) {
  return (
    <Tooltip label={text} side="bottom">
      <button type="button" aria-label="Ayuda sobre plantillas" className="text-muted-foreground">
        <HelpCircle className="size-4" aria-hidden="true" />
      </button>
    </Tooltip>
  );
}

export function MarkdownPreview({ body, communityName }: { body: string; communityName: string | null }) {
  if (!body.trim()) {
    return (
      <div className="flex h-full min-h-40 flex-col items-center justify-center rounded-md border border-dashed p-6 text-center">
        <p className="text-sm font-medium">La vista previa aparecerá aquí</p>
        <p className="text-xs text-muted-foreground">Escriba contenido en Markdown para ver una previsualización en vivo</p>
      </div>
    );
  }
  return (
    <div className="rounded-md border p-4">
      <h4 className="mb-2 text-xs font-semibold uppercase text-muted-foreground">Vista previa</h4>
      <div
        data-testid="template-preview"
        className="prose prose-sm max-w-none text-sm [&_h1]:text-xl [&_h1]:font-bold [&_h2]:text-lg [&_h2]:font-semibold [&_h3]:font-semibold"
        // The text is escaped before the few tags of the preview are added.
        dangerouslySetInnerHTML={{ __html: renderPreview(body, sampleValues(communityName)) }}
      />
    </div>
  );
}

export function TemplateEditor({
  open,
  mode,
  form,
  onFormChange,
  submitting,
  error,
  communityName,
  onSubmit,
  onClose,
}: TemplateEditorProps) {
  const bodyRef = useRef<HTMLTextAreaElement>(null);
  const [, setTick] = useState(0);

  const edit = (change: (e: TextEdit) => TextEdit) => {
    const area = bodyRef.current;
    const current: TextEdit = {
      text: form.body,
      start: area?.selectionStart ?? form.body.length,
      end: area?.selectionEnd ?? form.body.length,
    };
    const next = change(current);
    area?.focus();
    onFormChange({ ...form, body: next.text });
    requestAnimationFrame(() => {
      bodyRef.current?.setSelectionRange(next.start, next.end);
      setTick((t) => t + 1);
    });
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!form.name.trim() || !form.subject.trim()) return;
    onSubmit();
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && onClose()}
      busy={submitting}
      size="lg"
      title={mode === 'create' ? 'Nueva plantilla' : 'Editar plantilla'}
    >
      <div className="-mt-2 flex justify-end">
        <HelpTip text={EDITOR_HELP} />
      </div>
      <ValidatedForm onSubmit={submit} className="grid gap-4 md:grid-cols-2">
        <div className="flex flex-col gap-3">
          {/* Focus opens on the name: on the help button above it, it would show its tip. */}
          <FormField id="template-name" label="Nombre">
            <Input
              autoFocus
              required
              disabled={submitting}
              placeholder="Ej: Recordatorio de pago"
              value={form.name}
              onChange={(e) => onFormChange({ ...form, name: e.target.value })}
            />
          </FormField>
          <FormField id="template-category" label="Categoría">
            <NativeSelect
              disabled={submitting}
              value={form.category}
              onChange={(e) => onFormChange({ ...form, category: e.target.value })}
            >
              {CATEGORIES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </NativeSelect>
          </FormField>
          <FormField id="template-subject" label="Asunto">
            <Input
              required
              disabled={submitting}
              placeholder="Asunto del correo"
              value={form.subject}
              onChange={(e) => onFormChange({ ...form, subject: e.target.value })}
            />
          </FormField>
          <FormField id="template-body" label="Cuerpo (Markdown)">
            <div className="flex items-center gap-1 rounded-t-md border border-b-0 px-1 py-1" role="toolbar">
              {TOOLBAR.map((tool) => {
                const Icon = TOOL_ICONS[tool.id];
                return (
                  <button
                    key={tool.id}
                    type="button"
                    title={tool.title}
                    aria-label={tool.label}
                    disabled={submitting}
                    className="rounded p-1 hover:bg-muted"
                    onClick={() => edit(tool.apply)}
                  >
                    <Icon className="size-4" aria-hidden="true" />
                  </button>
                );
              })}
              <span className="mx-1 h-4 w-px bg-border" aria-hidden="true" />
              <span className="text-xs text-muted-foreground">Markdown</span>
            </div>
            <textarea
              id="template-body"
              ref={bodyRef}
              rows={10}
              disabled={submitting}
              placeholder="Escriba el contenido de la plantilla en Markdown..."
              className="w-full resize-y rounded-b-md border bg-background p-2 font-mono text-sm"
              value={form.body}
              onChange={(e) => onFormChange({ ...form, body: e.target.value })}
            />
          </FormField>
          <div className="flex flex-col gap-2">
            <span className="text-sm font-medium">Variables disponibles</span>
            <div className="flex flex-wrap gap-1">
              {VARIABLES.map((v) => (
                <Button
                  key={v.key}
                  type="button"
                  variant="outline"
                  size="sm"
                  disabled={submitting}
                  onClick={() => edit((e) => insertAtCursor(e, v.key))}
                >
                  {v.label}
                </Button>
              ))}
            </div>
          </div>
          {error && (
            <p role="alert" className="text-sm text-destructive">
              {error}
            </p>
          )}
        </div>
        <MarkdownPreview body={form.body} communityName={communityName} />
        <div className="md:col-span-2">
          <DialogFooter
            busy={submitting}
            onCancel={onClose}
            submitLabel={mode === 'create' ? 'Crear' : 'Guardar cambios'}
          />
        </div>
      </ValidatedForm>
    </Dialog>
  );
}
