// E-mailing a ready report with its notices: a loading notice that the outcome replaces.
// The back end sends the generation's own e-mail and workbook.

import { toast } from 'sonner';
import { userTextOr } from '../../lib/errorText';
import { refusalCode, refusalField, refusalReason } from '../../lib/refusal';
import { ReportNotHeldError, REPORT_NOT_HELD_NOTICE, sendReadyReport, type ReportStore } from '../../stores/report';

export const SEND_REFUSED = 'No se pudo enviar el correo. Intente de nuevo.';
/** A typed address that cannot be an address: said under the field, nothing is sent. */
export const ADDRESS_MALFORMED = 'Ingresa un correo electrónico válido, por ejemplo nombre@dominio.com.';
/** The back end's refusal of the address: sending it again cannot help. */
export const ADDRESS_REFUSED = 'La dirección de correo no es válida. Revísala antes de enviar.';

/**
 * The back end's reason for a report whose e-mail no message can carry: its refusal says the
 * size, the limit and that the report is still there to download, and is shown as it is.
 */
export const REPORT_TOO_LARGE = 'too_large';

const MAX_ADDRESS_LENGTH = 254;

const isLetter = (c: string) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
const isDigit = (c: string) => c >= '0' && c <= '9';
const isLocalChar = (c: string) => isLetter(c) || isDigit(c) || '._%+-'.includes(c);
const isDomainChar = (c: string) => isLetter(c) || isDigit(c) || c === '.' || c === '-';

/**
 * True for an address the back end accepts: after trimming, at most 254 characters of the
 * form local@domain.tld (letters, digits and . _ % + - before the "@"; letters, digits, "."
 * and "-" after it; a last part of two letters or more). One pass over the text.
 */
export function isSendableAddress(typed: string): boolean {
  const text = typed.trim();
  if (text.length === 0 || text.length > MAX_ADDRESS_LENGTH) return false;
  const at = text.indexOf('@');
  if (at <= 0) return false;
  for (let i = 0; i < at; i += 1) if (!isLocalChar(text[i])) return false;
  const domain = text.slice(at + 1);
  for (const c of domain) if (!isDomainChar(c)) return false;
  const dot = domain.lastIndexOf('.');
  if (dot <= 0) return false;
  const top = domain.slice(dot + 1);
  if (top.length < 2) return false;
  for (const c of top) if (!isLetter(c)) return false;
  return true;
}

export interface SendNotices {
  /** Shown while the call runs. */
  loading: string;
  /** The text before the address on success. */
  sentTo: string;
}

/** How a send ended: sent, refused for its address, or failed otherwise. */
export type SendOutcome = 'sent' | 'address' | 'failed';

/**
 * Sends the store's ready report and answers how it ended. A refusal keeps the report ready;
 * a report the back end no longer holds is named as such, and so is an address the back end
 * refuses; a report too large for e-mail is said in the back end's words; every other
 * failure (the queue, an outage) may pass on another try.
 */
export async function sendReportWithNotices<Period>(
  store: ReportStore<Period>,
  email: string,
  subject: string,
  notices: SendNotices,
): Promise<SendOutcome> {
  const id = toast.loading(notices.loading);
  try {
    await sendReadyReport(store, email, subject);
  } catch (err) {
    if (refusalCode(err) === 'validation' && refusalField(err) === 'email') {
      toast.error(ADDRESS_REFUSED, { id });
      return 'address';
    }
    if (refusalCode(err) === 'validation' && refusalReason(err) === REPORT_TOO_LARGE) {
      toast.error(userTextOr(err, SEND_REFUSED), { id });
      return 'failed';
    }
    toast.error(err instanceof ReportNotHeldError ? REPORT_NOT_HELD_NOTICE : SEND_REFUSED, { id });
    return 'failed';
  }
  toast.success(`${notices.sentTo}${email}`, { id });
  return 'sent';
}
