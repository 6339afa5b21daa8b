// The templates tab's rules: the category filters and the editor's state.

import type { TemplateFields } from '../../../lib/calls/communication';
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
}

export const EMPTY_FORM: TemplateFields = { name: '', category: 'general', subject: '', body: '' };

export const CLOSED_EDITOR: EditorState = {
  open: false,
  mode: 'create',
  templateId: null,
  submitting: false,
  error: null,
  form: EMPTY_FORM,
};

/** The editor opened on a new template. */
export function creating(): EditorState {
  return { ...CLOSED_EDITOR, open: true };
}

/** The editor opened on a stored template. */
export function editing(templateId: string, form: TemplateFields): EditorState {
  return { open: true, mode: 'edit', templateId, submitting: false, error: null, form };
}
