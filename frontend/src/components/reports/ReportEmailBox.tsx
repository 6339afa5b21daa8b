// The e-mail box of a ready report card: an address and "Enviar"; after a successful send a
// tick names the address until the card is reset (the card remounts the box then).

import { useId, useState, type FormEvent } from 'react';
import { Check, Send } from 'lucide-react';
import { FormField } from '../FormField';
import { Input } from '../fields';
import { Button } from '../ui/button';
import type { ReportPeriod } from '../../lib/calls/report';
import type { ReportStore } from '../../stores/report';
import { ADDRESS_MALFORMED, ADDRESS_REFUSED, isSendableAddress, sendReportWithNotices } from './sendReport';

export interface ReportEmailBoxProps {
  store: ReportStore<ReportPeriod>;
  /** The message's subject: the card's title. */
  subject: string;
}

export function ReportEmailBox({ store, subject }: ReportEmailBoxProps) {
  const id = useId();
  const [email, setEmail] = useState('');
  const [sending, setSending] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);
  // What is wrong with the address, under the field until it is edited.
  const [addressError, setAddressError] = useState<string | null>(null);

  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (!email || sending) return;
    const address = email;
    if (!isSendableAddress(address)) {
      setAddressError(ADDRESS_MALFORMED);
      return;
    }
    setAddressError(null);
    setSending(true);
    try {
      const outcome = await sendReportWithNotices(store, address, subject, {
        loading: 'Enviando reporte por correo...',
        sentTo: 'Reporte enviado a ',
      });
      if (outcome === 'sent') setSentTo(address);
      if (outcome === 'address') setAddressError(ADDRESS_REFUSED);
    } finally {
      setSending(false);
    }
  };

  return (
    <form
      noValidate
      onSubmit={send}
      aria-label={`Enviar por correo: ${subject}`}
      className="space-y-3 rounded-lg border border-border bg-muted/30 p-4"
    >
      <h4 className="text-sm font-medium">Enviar por correo</h4>
      {/* The button stays level with the address (below the label's 14px and the field's
          8px gap) when a message shows under it. */}
      <div className="flex items-start gap-2">
        <FormField id={`${id}-email`} label="Correo electrónico" className="flex-1" error={addressError}>
          <Input
            type="email"
            placeholder="administracion@ejemplo.com"
            value={email}
            onChange={(e) => {
              setEmail(e.target.value);
              setAddressError(null);
            }}
          />
        </FormField>
        <Button type="submit" className="mt-[22px]" disabled={!email || sending}>
          {sending ? (
            '...'
          ) : (
            <>
              <Send aria-hidden="true" /> Enviar
            </>
          )}
        </Button>
      </div>
      {sentTo !== null && (
        <p className="flex items-center gap-1.5 text-sm text-primary" data-testid="report-sent">
          <Check className="size-4" aria-hidden="true" /> Enviado a {sentTo}
        </p>
      )}
    </form>
  );
}
