// The compose wizard: recipients (houses with an e-mail address, with the residence
// filter), content (a template as a starting point, subject and Markdown message with the
// variable buttons) and review; sending starts the batch in the background.

import { useMemo, useRef, useState } from 'react';
import { Check } from 'lucide-react';
import { Card, CardContent, CardHeader } from '../../../components/surfaces';
import { FormField } from '../../../components/FormField';
import { NativeSelect } from '../../../components/fields';
import { ResidenceFilterBar } from '../../../components/residence-filter-bar';
import { useResidenceFilter, type AnnualOverview, type Residence } from '../../../components/residence-filter';
import { Badge } from '../../../components/ui/badge';
import { Button } from '../../../components/ui/button';
import type { SendCommunicationRequest, TemplateRecord } from '../../../lib/calls/communication';
import { cn } from '../../../lib/cn';
import { VARIABLES, insertAtCursor, noEmailWarning } from '../model/content';

const STEPS = ['Destinatarios', 'Contenido', 'Revisar'] as const;

function hasEmail(r: Residence): boolean {
  return r.contactEmail.trim() !== '';
}

export interface ComposeContent {
  subject: string;
  message: string;
  template: TemplateRecord | null;
  /** The subject or the message was changed after the template was chosen. */
  edited: boolean;
}

/**
 * The request the wizard sends: the chosen houses with an e-mail (in the page's order), and
 * either the untouched template's id, or the texts as they stand with the free-form values.
 */
export function buildSendRequest(residences: Residence[], selected: Set<string>, content: ComposeContent): SendCommunicationRequest {
  const recipients = residences
    .filter((r) => selected.has(r.houseID) && hasEmail(r))
    .map((r) => ({ houseId: r.houseID, email: r.contactEmail }));
  const request: SendCommunicationRequest = {
    channel: 'email',
    subject: content.subject,
    bodyMd: content.message,
    recipients,
  };
  if (content.template && !content.edited) {
    request.templateId = content.template.id;
  } else {
    request.freeFormVars = { title: content.subject, body: content.message };
  }
  return request;
}

export interface ComposeWizardProps {
  residences: Residence[];
  templates: TemplateRecord[];
  annualData: AnnualOverview | null;
  busy: boolean;
  onCancel: () => void;
  onSend: (request: SendCommunicationRequest) => void;
}

export function ComposeWizard({ residences, templates, annualData, busy, onCancel, onSend }: ComposeWizardProps) {
  const [step, setStep] = useState(0);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [content, setContent] = useState<ComposeContent>({ subject: '', message: '', template: null, edited: false });
  const [lastField, setLastField] = useState<'subject' | 'message'>('message');
  const subjectRef = useRef<HTMLInputElement>(null);
  const messageRef = useRef<HTMLTextAreaElement>(null);

  const withEmail = useMemo(() => residences.filter(hasEmail), [residences]);
  const withoutEmail = residences.length - withEmail.length;
  const filter = useResidenceFilter(withEmail, annualData, new Date().getFullYear());
  const shown = filter.filteredResidences;
  const shownSelected = shown.filter((r) => selected.has(r.houseID)).length;
  const allShown = shown.length > 0 && shownSelected === shown.length;
  const someShown = shownSelected > 0 && !allShown;
  const selectedCount = withEmail.filter((r) => selected.has(r.houseID)).length;

  const toggleAll = () => {
    setSelected((prev) => {
      const next = new Set(prev);
      for (const r of shown) {
        if (allShown) next.delete(r.houseID);
        else next.add(r.houseID);
      }
      return next;
    });
  };
  const toggle = (house: string) =>
    setSelected((prev) => {
      const next = new Set(prev);
      if (next.has(house)) next.delete(house);
      else next.add(house);
      return next;
    });

  const chooseTemplate = (id: string) => {
    const t = templates.find((x) => x.id === id) ?? null;
    setContent(t ? { subject: t.subject, message: t.body, template: t, edited: false } : { subject: '', message: '', template: null, edited: false });
  };
  const change = (field: 'subject' | 'message', value: string) =>
    setContent((c) => ({ ...c, [field]: value, edited: c.template !== null }));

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

  const canNext = step === 0 ? selectedCount > 0 : content.subject.trim() !== '' && content.message.trim() !== '';
  const send = () => {
    if (selectedCount === 0 || !content.subject.trim()) return;
    onSend(buildSendRequest(residences, selected, content));
  };

  return (
    <Card>
      <CardHeader title="Nueva comunicación" description="Completa los pasos para enviar una comunicación a las residencias." />
      <CardContent className="flex flex-col gap-4">
        <ol aria-label="Progreso del asistente" className="flex gap-2">
          {STEPS.map((label, i) => (
            <li key={label}>
              <button
                type="button"
                disabled={i >= step || busy}
                aria-current={i === step ? 'step' : undefined}
                onClick={() => setStep(i)}
                className={cn(
                  'flex items-center gap-1 rounded-md px-2 py-1 text-sm',
                  i === step ? 'bg-primary text-primary-foreground' : i < step ? 'bg-muted' : 'text-muted-foreground',
                )}
              >
                {i < step ? <Check className="size-3" aria-hidden="true" /> : <span>{i + 1}</span>} {label}
              </button>
            </li>
          ))}
        </ol>

        {step === 0 &&
          (withEmail.length === 0 ? (
            <p className="text-sm text-muted-foreground">No hay residencias con correo electrónico registrado.</p>
          ) : (
            <div className="flex flex-col gap-3">
              <ResidenceFilterBar
                compact
                searchQuery={filter.searchQuery}
                onSearchChange={filter.setSearchQuery}
                showDelinquent={filter.showDelinquentOnly}
                onDelinquentChange={filter.setShowDelinquentOnly}
                selectedMonth={filter.delinquentMonth}
                onMonthChange={filter.setDelinquentMonth}
                disabledDelinquent={!annualData}
                delinquentCounts={filter.delinquentCounts}
              />
              <div className="flex flex-wrap items-center gap-3">
                <label className="flex items-center gap-2 text-sm">
                  <input
                    type="checkbox"
                    aria-label="Seleccionar todos los destinatarios visibles"
                    checked={allShown}
                    ref={(el) => {
                      if (el) el.indeterminate = someShown;
                    }}
                    disabled={shown.length === 0}
                    onChange={toggleAll}
                  />
                  Seleccionar todos
                </label>
                <Badge variant="secondary" data-testid="selected-count">
                  {selectedCount} de {withEmail.length} seleccionados
                </Badge>
              </div>
              {withoutEmail > 0 && (
                <p role="note" className="text-sm text-amber-700">
                  {noEmailWarning(withoutEmail)}
                </p>
              )}
              {shown.length === 0 ? (
                <p className="text-sm text-muted-foreground">No se encontraron residencias que coincidan con la búsqueda.</p>
              ) : (
                <ul className="max-h-80 divide-y overflow-auto rounded-md border" aria-label="Destinatarios">
                  {shown.map((r) => (
                    <li key={r.houseID}>
                      <label className="flex items-center gap-3 px-3 py-2 text-sm">
                        <input type="checkbox" checked={selected.has(r.houseID)} onChange={() => toggle(r.houseID)} />
                        <span className="w-20 font-medium">{r.houseID}</span>
                        <span className="flex-1">{r.ownerName}</span>
                        <span className="text-muted-foreground">{r.contactEmail}</span>
                      </label>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          ))}

        {step === 1 && (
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
        )}

        {step === 2 && (
          <dl className="grid gap-2 text-sm" data-testid="compose-review">
            <div>
              <dt className="inline font-medium">Destinatarios:</dt> <dd className="inline">{selectedCount} residencias</dd>
            </div>
            <div>
              <dt className="inline font-medium">Asunto:</dt> <dd className="inline">{content.subject}</dd>
            </div>
            <div>
              <dt className="inline font-medium">Plantilla:</dt>{' '}
              <dd className="inline">{content.template ? content.template.name : 'Sin plantilla'}</dd>
            </div>
            <div>
              <dt className="font-medium">Vista previa del mensaje</dt>
              <dd>
                <pre className="whitespace-pre-wrap rounded-md border bg-muted p-3 font-mono text-xs">{content.message}</pre>
              </dd>
            </div>
          </dl>
        )}

        <div className="flex flex-wrap justify-between gap-2">
          <Button variant="outline" disabled={busy} onClick={onCancel}>
            Cancelar
          </Button>
          <div className="flex gap-2">
            {step > 0 && (
              <Button variant="outline" disabled={busy} onClick={() => setStep(step - 1)}>
                Anterior
              </Button>
            )}
            {step < 2 ? (
              <Button disabled={!canNext} onClick={() => setStep(step + 1)}>
                Siguiente
              </Button>
            ) : (
              <Button disabled={busy} onClick={send}>
                {busy ? 'Enviando…' : 'Enviar comunicación'}
              </Button>
            )}
          </div>
        </div>
      </CardContent>
    </Card>
  );
}
