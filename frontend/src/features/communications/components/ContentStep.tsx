// The compose wizard's second step: a template as the starting point, the subject and the
// Markdown message, and the buttons that insert a variable where the cursor was.

import { useRef } from 'react';
import { FormField } from '../../../components/FormField';
import { NativeSelect } from '../../../components/fields';
import { Button } from '../../../components/ui/button';
import type { TemplateRecord } from '../../../lib/calls/communication';
import { contentFrom, editContent, type ComposeContent } from '../model/compose';
import { VARIABLES, insertAtCursor } from '../model/content';

export interface ContentStepProps {
  templates: TemplateRecord[];
  content: ComposeContent;
  onChange: (content: ComposeContent) => void;
  /** The text a variable goes into: the one focused last (kept by the wizard). */
  lastField: 'subject' | 'message';
  onLastField: (field: 'subject' | 'message') => void;
}

export function ContentStep({ templates, content, onChange, lastField, onLastField: setLastField }: ContentStepProps) {
  const subjectRef = useRef<HTMLInputElement>(null);
  const messageRef = useRef<HTMLTextAreaElement>(null);

  const chooseTemplate = (id: string) => onChange(contentFrom(templates.find((x) => x.id === id) ?? null));
  const change = (field: 'subject' | 'message', value: string) => onChange(editContent(content, field, value));

  const insertVariable = (key: string) => {
    const el = lastField === 'subject' ? subjectRef.current : messageRef.current;
    const text = lastField === 'subject' ? content.subject : content.message;
    const next = insertAtCursor({ text, start: el?.selectionStart ?? text.length, end: el?.selectionEnd ?? text.length }, key);
    change(lastField, next.text);
    requestAnimationFrame(() => {
      el?.focus();
      el?.setSelectionRange(next.start, next.end);
    });
  };

  return (
    <div className="flex flex-col gap-3">
      <FormField id="compose-template" label="Plantilla (opcional)">
        <NativeSelect value={content.template?.id ?? ''} onChange={(e) => chooseTemplate(e.target.value)}>
          <option value="" disabled hidden>
            Seleccionar plantilla…
          </option>
          <option value="">Sin plantilla</option>
          {templates.map((t) => (
            <option key={t.id} value={t.id}>
              {t.name}
            </option>
          ))}
        </NativeSelect>
      </FormField>
      <FormField id="compose-subject" label="Asunto">
        <input
          id="compose-subject"
          ref={subjectRef}
          className="h-9 w-full rounded-md border bg-background px-3 text-sm"
          required
          placeholder="Asunto del mensaje"
          value={content.subject}
          onFocus={() => setLastField('subject')}
          onChange={(e) => change('subject', e.target.value)}
        />
      </FormField>
      <FormField id="compose-message" label="Mensaje">
        <textarea
          id="compose-message"
          ref={messageRef}
          required
          rows={10}
          placeholder="Escriba el mensaje en Markdown…"
          className="w-full resize-y rounded-md border bg-background p-2 font-mono text-sm"
          value={content.message}
          onFocus={() => setLastField('message')}
          onChange={(e) => change('message', e.target.value)}
        />
      </FormField>
      <div className="flex flex-col gap-2">
        <span className="text-sm font-medium">Variables disponibles</span>
        <p className="text-xs text-muted-foreground">
          Haga clic en una variable para insertarla en el {lastField === 'subject' ? 'asunto' : 'mensaje'}.
        </p>
        <div className="flex flex-wrap gap-1">
          {VARIABLES.map((v) => (
            <Button key={v.key} type="button" variant="outline" size="sm" onClick={() => insertVariable(v.key)}>
              {v.label}
            </Button>
          ))}
        </div>
      </div>
    </div>
  );
}
