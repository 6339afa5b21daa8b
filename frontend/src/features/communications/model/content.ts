// What the communications page shows and edits: the placeholder variables, the template
// categories, the Markdown toolbar's edits, the live preview and the "no e-mail" warning.

import type { BadgeVariant } from '../../../lib/format';
import { MONTH_NAMES } from '../../../lib/months';
import { currentMonth } from '../../../lib/today';

export const VARIABLES = [
  { key: '{{ownerName}}', label: 'Nombre del propietario' },
  { key: '{{email}}', label: 'Correo electrónico' },
  { key: '{{houseID}}', label: 'Código de residencia' },
  { key: '{{monthlyFee}}', label: 'Cuota mensual' },
  { key: '{{amount}}', label: 'Monto a pagar' },
  { key: '{{month}}', label: 'Mes actual' },
  { key: '{{dueDate}}', label: 'Fecha de vencimiento' },
  { key: '{{outstandingMonths}}', label: 'Meses pendientes' },
  { key: '{{totalDebt}}', label: 'Deuda total' },
  { key: '{{tenantName}}', label: 'Nombre de la comunidad' },
] as const;

export const CATEGORIES = [
  { value: 'reminder', label: 'Recordatorio', badge: 'secondary' },
  { value: 'general', label: 'General', badge: 'default' },
  { value: 'delinquency', label: 'Morosidad', badge: 'destructive' },
  { value: 'receipt', label: 'Recibo', badge: 'outline' },
] as const satisfies readonly { value: string; label: string; badge: BadgeVariant }[];

export function categoryLabel(category: string): string {
  return CATEGORIES.find((c) => c.value === category)?.label ?? category;
}

export function categoryBadge(category: string): BadgeVariant {
  return CATEGORIES.find((c) => c.value === category)?.badge ?? 'outline';
}

/** A text with a selection: what an edit reads and answers. */
export interface TextEdit {
  text: string;
  start: number;
  end: number;
}

/** Puts `insert` in place of the selection; the cursor goes after it. */
export function insertAtCursor(edit: TextEdit, insert: string): TextEdit {
  const text = edit.text.slice(0, edit.start) + insert + edit.text.slice(edit.end);
  const at = edit.start + insert.length;
  return { text, start: at, end: at };
}

function lineStart(text: string, cursor: number): number {
  const i = text.lastIndexOf('\n', cursor - 1);
  return i < 0 ? 0 : i + 1;
}

function wrap(edit: TextEdit, marker: string): TextEdit {
  if (edit.start === edit.end) {
    const text = edit.text.slice(0, edit.start) + `${marker}texto${marker}` + edit.text.slice(edit.end);
    const start = edit.start + marker.length;
    return { text, start, end: start + 'texto'.length };
  }
  const chosen = edit.text.slice(edit.start, edit.end);
  const text = edit.text.slice(0, edit.start) + marker + chosen + marker + edit.text.slice(edit.end);
  const at = edit.end + 2 * marker.length;
  return { text, start: at, end: at };
}

function prefixLine(edit: TextEdit, prefix: string): TextEdit {
  const at = lineStart(edit.text, edit.start);
  const text = edit.text.slice(0, at) + prefix + edit.text.slice(at);
  const cursor = at + prefix.length;
  return { text, start: cursor, end: cursor };
}

function link(edit: TextEdit): TextEdit {
  const label = edit.start === edit.end ? 'texto' : edit.text.slice(edit.start, edit.end);
  const inserted = `[${label}](url)`;
  const text = edit.text.slice(0, edit.start) + inserted + edit.text.slice(edit.end);
  const start = edit.start + label.length + 3;
  return { text, start, end: start + 3 };
}

export const TOOLBAR = [
  { id: 'bold', title: 'Negrita', label: 'Aplicar negrita', apply: (e: TextEdit) => wrap(e, '**') },
  { id: 'italic', title: 'Itálica', label: 'Aplicar itálica', apply: (e: TextEdit) => wrap(e, '_') },
  { id: 'heading', title: 'Título', label: 'Insertar título', apply: (e: TextEdit) => prefixLine(e, '### ') },
  { id: 'list', title: 'Lista con viñetas', label: 'Insertar lista', apply: (e: TextEdit) => prefixLine(e, '- ') },
  { id: 'link', title: 'Enlace', label: 'Insertar enlace', apply: link },
] as const;


/** The sample values of the live preview. */
export function sampleValues(communityName: string | null | undefined, now: Date = new Date()): Record<string, string> {
  const { month: index, year } = currentMonth(now);
  const month = MONTH_NAMES[index];
  const community = communityName || 'Residencial Los Almendros';
  return {
    '{{ownerName}}': 'María González',
    '{{email}}': 'maria.gonzalez@ejemplo.com',
    '{{houseID}}': 'A-101',
    '{{monthlyFee}}': '$150.00',
    '{{amount}}': '$150.00',
    '{{month}}': `${month} ${year}`,
    '{{dueDate}}': `15 de ${month} de ${year}`,
    '{{outstandingMonths}}': '3',
    '{{totalDebt}}': '$450.00',
    '{{tenantName}}': community,
    '{{title}}': 'Aviso importante',
    '{{body}}':
      'Les comunicamos que se realizarán trabajos de mantenimiento en las áreas comunes durante la próxima semana. Agradecemos su comprensión.\n\n' +
      `Para más información, contacte a la administración de ${community}.`,
  };
}

function escapeHTML(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/**
 * The preview's HTML: sample values in, then "&", "<" and ">" escaped (so nothing typed is
 * markup), headings, bold, italics and line breaks. Lists and links stay as typed.
 */
export function renderPreview(body: string, samples: Record<string, string>): string {
  let text = body;
  for (const [key, value] of Object.entries(samples)) text = text.split(key).join(value);
  let html = escapeHTML(text);
  html = html
    .replace(/^### (.*)$/gm, '<h3>$1</h3>')
    .replace(/^## (.*)$/gm, '<h2>$1</h2>')
    .replace(/^# (.*)$/gm, '<h1>$1</h1>');
  html = html.replace(/\*\*(.+?)\*\*|__(.+?)__/g, (_m, a, b) => `<strong>${a ?? b}</strong>`);
  html = html.replace(/\*(.+?)\*|_(.+?)_/g, (_m, a, b) => `<em>${a ?? b}</em>`);
  return html.replace(/\n/g, '<br>');
}

/** "1 residencia no tiene correo electrónico registrado y no recibirá esta comunicación." and its plural. */
export function noEmailWarning(count: number): string {
  const one = count === 1;
  return (
    `${count} residencia${one ? '' : 's'} no${one ? ' tiene' : ' tienen'} correo electrónico registrado y no recibirá` +
    `${one ? '' : 'n'} esta comunicación.`
  );
}
