// The compose wizard: recipients (houses with an e-mail address, with the residence
// filter), content (a template as a starting point, subject and Markdown message with the
// variable buttons) and review; sending starts the batch in the background.

import { useMemo, useState } from 'react';
import { Check } from 'lucide-react';
import { Card, CardContent, CardHeader } from '../../../components/surfaces';
import { useResidenceFilter, type AnnualOverview, type Residence } from '../../../components/residence-filter';
import { Button } from '../../../components/ui/button';
import type { SendCommunicationRequest, TemplateRecord } from '../../../lib/calls/communication';
import { cn } from '../../../lib/cn';
import { currentYear } from '../../../lib/today';
import { buildSendRequest, canGoNext, EMPTY_CONTENT, hasEmail, STEPS, type ComposeContent } from '../model/compose';
import { ContentStep } from './ContentStep';
import { RecipientsStep } from './RecipientsStep';
import { ReviewStep } from './ReviewStep';

export interface ComposeWizardProps {
  residences: Residence[];
  templates: TemplateRecord[];
  annualData: AnnualOverview | null;
  busy: boolean;
  onCancel: () => void;
  onSend: (request: SendCommunicationRequest) => void;
}

function StepList({ step, busy, onStep }: { step: number; busy: boolean; onStep: (step: number) => void }) {
  return (
    <ol aria-label="Progreso del asistente" className="flex gap-2">
      {STEPS.map((label, i) => (
        <li key={label}>
          <button
            type="button"
            disabled={i >= step || busy}
            aria-current={i === step ? 'step' : undefined}
            onClick={() => onStep(i)}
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
  );
}

export function ComposeWizard({ residences, templates, annualData, busy, onCancel, onSend }: ComposeWizardProps) {
  const [step, setStep] = useState(0);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [content, setContent] = useState<ComposeContent>(EMPTY_CONTENT);
  const [lastField, setLastField] = useState<'subject' | 'message'>('message');

  const withEmail = useMemo(() => residences.filter(hasEmail), [residences]);
  const filter = useResidenceFilter(withEmail, annualData, currentYear());
  const selectedCount = withEmail.filter((r) => selected.has(r.houseId)).length;

  const send = () => {
    if (selectedCount === 0 || !content.subject.trim()) return;
    onSend(buildSendRequest(residences, selected, content));
  };

  return (
    <Card>
      <CardHeader title="Nueva comunicación" description="Completa los pasos para enviar una comunicación a las residencias." />
      <CardContent className="flex flex-col gap-4">
        <StepList step={step} busy={busy} onStep={setStep} />

        {step === 0 && (
          <RecipientsStep
            withEmail={withEmail}
            withoutEmail={residences.length - withEmail.length}
            annualData={annualData}
            selected={selected}
            selectedCount={selectedCount}
            filter={filter}
            onSelect={setSelected}
          />
        )}
        {step === 1 && (
          <ContentStep
            templates={templates}
            content={content}
            onChange={setContent}
            lastField={lastField}
            onLastField={setLastField}
          />
        )}
        {step === 2 && <ReviewStep content={content} selectedCount={selectedCount} />}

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
              <Button disabled={!canGoNext(step, selectedCount, content)} onClick={() => setStep(step + 1)}>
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
