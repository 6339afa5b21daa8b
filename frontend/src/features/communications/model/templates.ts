// The templates tab's rules: the category filters and the editor's state.

import type { TemplateFields } from '../../../lib/calls/communication';
import { newSubmissionKey } from '../../../lib/submission';
import { CATEGORIES } from './content';

export const LIST_HELP =
  'Las plantillas permiten enviar correos masivos. Use variables como {{ownerName}}, {{houseID}} o {{tenantName}}; se reemplazan automáticamente por los datos de cada residencia.';

export const FILTERS = [{ value: '', label: 'Todos' }, ...CATEGORIES.map((c) => ({ value: c.value, label: c.label }))];

export interface EditorState {
  open: boolean;
  mode: 'create' | 'edit';
  templateId: string | null;
  submitting: boolean;
  error: string | null;
  form: TemplateFields;
  /** The submission key of this opening of the create editor ('' when editing). */
  submissionKey: string;
}

export const EMPTY_FORM: TemplateFields = { name: '', category: 'general', subject: '', body: '' };

export const CLOSED_EDITOR: EditorState = {
  open: false,
  mode: 'create',
  templateId: null,
  submitting: false,
  error: null,
  form: EMPTY_FORM,
  submissionKey: '',
};

/** The editor opened on a new template, with a submission key of its own. */
export function creating(): EditorState {
  return { ...CLOSED_EDITOR, open: true, submissionKey: newSubmissionKey() };
}

/** The editor opened on a stored template. */
export function editing(templateId: string, form: TemplateFields): EditorState {
  return { open: true, mode: 'edit', templateId, submitting: false, error: null, form, submissionKey: '' };
}
