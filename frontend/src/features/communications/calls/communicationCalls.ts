// The communications' use of the bridge: the page's data, the templates and their changes,
// the start of a batch, and the mappers from the records to what the page holds.

import { compareHouseIDs, residenceFromRecord, type AnnualOverview } from '../../../components/residence-filter';
import {
  CommunicationController,
  GetAnnualOverview,
  type SendCommunicationRequest,
  type TemplateFields,
  type TemplateRecord,
} from '../../../lib/calls/communication';
import { ResidenceController } from '../../../lib/calls/residence';

/** The list without repeated ids: a later duplicate replaces the earlier one in place. */
export function uniqueTemplates(list: TemplateRecord[] | undefined): TemplateRecord[] {
  const byId = new Map<string, TemplateRecord>();
  for (const t of list ?? []) byId.set(t.id, t);
  return [...byId.values()];
}

/** A template record as its editor's form. */
export function templateForm(t: TemplateRecord): TemplateFields {
  return { name: t.name, category: t.category, subject: t.subject, body: t.body };
}

export async function listTemplates(category: string): Promise<TemplateRecord[]> {
  const answer = await CommunicationController.ListTemplates(category ? { category } : {});
  return uniqueTemplates(answer.templates);
}

/** The residences in house order and every template. */
export async function loadCommunicationData() {
  const [residences, templates] = await Promise.all([ResidenceController.ListResidences(), listTemplates('')]);
  const sorted = (residences.residences ?? []).map(residenceFromRecord).sort((a, b) => compareHouseIDs(a.houseId, b.houseId));
  return { residences: sorted, templates };
}

export const loadAnnualOverview = (year: number): Promise<AnnualOverview> => GetAnnualOverview({ year });

/** True when the built-in templates were seeded. */
export async function seedBuiltInTemplates(): Promise<boolean> {
  try {
    await CommunicationController.SeedBuiltInTemplates();
    return true;
  } catch {
    return false;
  }
}

/**
 * Creates the template (no id; under the editor's submission key) or updates the one with
 * `id`.
 */
export async function saveTemplate(id: string | null, form: TemplateFields, submissionKey = ''): Promise<void> {
  if (id === null) await CommunicationController.CreateTemplate(submissionKey ? { ...form, submissionKey } : form);
  else await CommunicationController.UpdateTemplate({ id, ...form });
}

export async function deleteTemplate(id: string): Promise<void> {
  await CommunicationController.DeleteTemplate({ id });
}

export const sendCommunication = (request: SendCommunicationRequest) => CommunicationController.SendCommunication(request);
