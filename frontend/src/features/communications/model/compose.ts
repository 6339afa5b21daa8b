// The compose wizard's rules: its steps, the houses that can receive an e-mail, the
// selection over the shown houses, the content taken from a template and the request that
// sends the batch.

import type { Residence } from '../../../components/residence-filter';
import type { SendCommunicationRequest, TemplateRecord } from '../../../lib/calls/communication';

export const STEPS = ['Destinatarios', 'Contenido', 'Revisar'] as const;

export function hasEmail(r: Residence): boolean {
  return r.contactEmail.trim() !== '';
}

export interface ComposeContent {
  subject: string;
  message: string;
  template: TemplateRecord | null;
  /** The subject or the message was changed after the template was chosen. */
  edited: boolean;
}

export const EMPTY_CONTENT: ComposeContent = { subject: '', message: '', template: null, edited: false };

/** The content a chosen template starts from (none: empty). */
export function contentFrom(template: TemplateRecord | null): ComposeContent {
  return template ? { subject: template.subject, message: template.body, template, edited: false } : EMPTY_CONTENT;
}

/** One text changed: once a template is chosen, the content counts as edited. */
export function editContent(content: ComposeContent, field: 'subject' | 'message', value: string): ComposeContent {
  return { ...content, [field]: value, edited: content.template !== null };
}

/** How the selection stands over the shown houses. */
export function selectionOf(shown: Residence[], selected: Set<string>) {
  const shownSelected = shown.filter((r) => selected.has(r.houseId)).length;
  const allShown = shown.length > 0 && shownSelected === shown.length;
  return { allShown, someShown: shownSelected > 0 && !allShown };
}

/** Selects every shown house, or unselects them all when all are selected. */
export function toggleShown(selected: Set<string>, shown: Residence[]): Set<string> {
  const { allShown } = selectionOf(shown, selected);
  const next = new Set(selected);
  for (const r of shown) {
    if (allShown) next.delete(r.houseId);
    else next.add(r.houseId);
  }
  return next;
}

export function toggleHouse(selected: Set<string>, house: string): Set<string> {
  const next = new Set(selected);
  if (next.has(house)) next.delete(house);
  else next.add(house);
  return next;
}

/** Step 0 needs a recipient; step 1 a subject and a message. */
export function canGoNext(step: number, selectedCount: number, content: ComposeContent): boolean {
  return step === 0 ? selectedCount > 0 : content.subject.trim() !== '' && content.message.trim() !== '';
}

/**
 * The request the wizard sends: the chosen houses with an e-mail (in the page's order), and
 * either the untouched template's id, or the texts as they stand with the free-form values.
 */
export function buildSendRequest(residences: Residence[], selected: Set<string>, content: ComposeContent): SendCommunicationRequest {
  const recipients = residences
    .filter((r) => selected.has(r.houseId) && hasEmail(r))
    .map((r) => ({ houseId: r.houseId, email: r.contactEmail }));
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
