// E-mailing a ready report with its notices: a loading notice that the outcome replaces.
// The back end sends the generation's own e-mail and workbook.

import { toast } from 'sonner';
import { ReportNotHeldError, REPORT_NOT_HELD_NOTICE, sendReadyReport, type ReportStore } from '../../stores/report';

export const SEND_REFUSED = 'No se pudo enviar el correo. Intente de nuevo.';

export interface SendNotices {
  /** Shown while the call runs. */
  loading: string;
  /** The text before the address on success. */
  sentTo: string;
}

/**
 * Sends the store's ready report; answers whether it went. A refusal keeps the report ready;
 * a report the back end no longer holds is named as such.
 */
export async function sendReportWithNotices<Period>(
  store: ReportStore<Period>,
  email: string,
  subject: string,
  notices: SendNotices,
): Promise<boolean> {
  const id = toast.loading(notices.loading);
  try {
    await sendReadyReport(store, email, subject);
  } catch (err) {
    toast.error(err instanceof ReportNotHeldError ? REPORT_NOT_HELD_NOTICE : SEND_REFUSED, { id });
    return false;
  }
  toast.success(`${notices.sentTo}${email}`, { id });
  return true;
}
