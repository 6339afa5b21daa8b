// The account statement of the selected house for the selected year, inside the payment
// history: generate the year's workbook, download it, e-mail it to the house's contact
// address, or start again. A failed generation shows as idle here (the task panel tells
// why), and so does one of another house: choosing another house resets the store.

import { useEffect, useState } from 'react';
import { Download, FileText, Loader2, Mail, RotateCcw } from 'lucide-react';
import { Button } from '../../../components/ui/button';
import { REPORT_NOT_HELD_NOTICE, useAccountStatementStore } from '../../../stores/report';
import { sendReportWithNotices } from '../../../components/reports/sendReport';

export interface AccountStatementStripProps {
  houseId: string;
  year: number;
  /** The residence's contact e-mail; empty when it has none. */
  contactEmail: string;
}

/** The house whose statement the store follows (or holds), as far as this strip knows. */
let followedHouse: string | null = null;

export function AccountStatementStrip({ houseId, year, contactEmail }: AccountStatementStripProps) {
  const store = useAccountStatementStore;
  const storePhase = store((s) => s.phase);
  const emailHTML = store((s) => s.file?.emailHTML ?? '');
  const notHeld = store((s) => s.notHeld);
  const [sending, setSending] = useState(false);

  // A statement started for another house is not this house's: back to idle.
  useEffect(() => {
    if (followedHouse === null || followedHouse === houseId) return;
    followedHouse = null;
    store.getState().reset();
  }, [houseId, store]);

  const phase = storePhase === 'error' ? 'idle' : storePhase;

  const generate = () => {
    if (!houseId) return;
    followedHouse = houseId;
    void store.getState().generate({ houseId, startMonth: 1, startYear: year, endMonth: 12, endYear: year });
  };

  const send = async () => {
    if (!emailHTML || sending) return;
    setSending(true);
    try {
      await sendReportWithNotices(store, contactEmail, 'Estado de Cuenta', {
        loading: 'Enviando estado de cuenta...',
        sentTo: 'Estado de cuenta enviado a ',
      });
    } finally {
      setSending(false);
    }
  };

  return (
    <div
      role="region"
      aria-label="Estado de Cuenta"
      className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-border bg-muted/30 p-3"
    >
      <div className="flex min-w-0 items-center gap-3">
        <FileText className="size-5 shrink-0 text-primary" aria-hidden="true" />
        <div className="min-w-0">
          <p className="text-sm font-medium">Estado de Cuenta</p>
          <p className="text-xs text-muted-foreground" data-testid="account-statement-line">
            {phase === 'ready'
              ? notHeld
                ? REPORT_NOT_HELD_NOTICE
                : 'Reporte generado correctamente'
              : `Informe de pagos de ${houseId} en ${year}`}
          </p>
        </div>
      </div>
      <div className="flex flex-wrap gap-2">
        {phase === 'idle' && (
          <Button size="sm" onClick={generate}>
            <FileText aria-hidden="true" /> Generar Excel
          </Button>
        )}
        {phase === 'generating' && (
          <Button size="sm" disabled>
            <Loader2 className="animate-spin" aria-hidden="true" /> Generando...
          </Button>
        )}
        {phase === 'ready' && (
          <>
            <Button size="sm" onClick={() => store.getState().download()}>
              <Download aria-hidden="true" /> Descargar
            </Button>
            {contactEmail && !notHeld && (
              <Button size="sm" variant="outline" disabled={sending || !emailHTML} onClick={() => void send()}>
                <Mail aria-hidden="true" /> Enviar por correo
              </Button>
            )}
            {notHeld && (
              <Button size="sm" onClick={generate}>
                <FileText aria-hidden="true" /> Generar de nuevo
              </Button>
            )}
            <Button size="sm" variant="outline" onClick={generate}>
              <RotateCcw aria-hidden="true" /> Nuevo
            </Button>
          </>
        )}
      </div>
    </div>
  );
}
