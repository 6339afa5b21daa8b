// The import page's Spanish for what the import answers: the dry run's issue codes, the
// texts of the rows (which carry no code: by pattern) and the CSV report. The refusals of
// the calls are worded by their code and field (importRefusal.ts).

import type { ImportItem, Verification, VerificationIssue } from '../../../lib/calls/paymentImport';
import { formatCents } from '../../../lib/format';

export const ISSUE_TEXT: Record<string, string> = {
  MISSING_HEADERS: 'Faltan columnas obligatorias en el encabezado del archivo.',
  INVALID_HOUSE_ID: 'El número de casa está vacío o no es válido.',
  COMPOUND_HOUSE_ID: 'El número de casa es compuesto (ej: 44-45) y no está soportado.',
  DUPLICATE_HOUSE_ID: 'El número de casa aparece más de una vez en el archivo.',
  MISSING_OWNER_NAME: 'Falta el nombre del propietario.',
  INVALID_AMOUNT: 'El monto no es numérico o es inválido.',
  DUPLICATE_PAYMENT: 'Ya existe un pago para el mismo mes en este archivo.',
  FUTURE_DATE: 'La fecha del pago está en el futuro.',
  OVERSIZE_PAYMENT: 'El monto supera la cuota mensual; se dividirá en varios meses.',
  MISSING_EMAIL: 'No se registró un correo electrónico para esta residencia.',
  MISSING_PHONE: 'No se registró un número de teléfono para esta residencia.',
  INVALID_EMAIL: 'El correo electrónico tiene un formato inválido.',
  INVALID_PHONE: 'El número de teléfono tiene un formato inválido.',
  AMBIGUOUS_DATE: 'La fecha del pago es ambigua; se usó una fecha por defecto.',
  ALREADY_EXISTS: 'Ya existe un pago registrado para esta casa y mes.',
  MORE_ISSUES: 'Hay más observaciones de este tipo que no se muestran en la lista.',
};

/** The Spanish text of an issue: by its code, else its message, else the code. */
export function issueText(code: string, message?: string): string {
  return ISSUE_TEXT[code] ?? (message || code);
}

const DQ = '"';

type Rule = [RegExp, (m: RegExpExecArray) => string];

/** The causes a month cell is left out for, as the reader words them. */
const CELL_CAUSES: Rule[] = [
  [/parse amount "([^"]+)":/i, (m) => `no se pudo interpretar el monto ${DQ}${m[1]}${DQ}`],
  [/unknown month column (\d+)/i, (m) => `columna de mes desconocida (posición ${m[1]})`],
  [/no date found in reference/i, () => 'no se encontró una fecha válida en la referencia'],
  [/reference must match/i, () => 'la referencia debe tener el formato DD/MM/YYYY - DESCRIPCIÓN'],
  [/invalid reference date/i, () => 'la fecha en la referencia no es válida'],
  [/empty reference text/i, () => 'la referencia del pago está vacía'],
];

const RULES: Rule[] = [
  [
    /^(\d+) more warnings not listed$/i,
    (m) => (m[1] === '1' ? '1 advertencia más no se muestra' : `${m[1]} advertencias más no se muestran`) + ' en la lista.',
  ],
  [
    /^(\d+) more errors not listed$/i,
    (m) => (m[1] === '1' ? '1 error más no se muestra' : `${m[1]} errores más no se muestran`) + ' en la lista.',
  ],
  [/^missing house number$/i, () => 'Falta el número de casa.'],
  [/^missing owner name$/i, () => 'Falta el nombre del propietario.'],
  [/invalid email: (.+)/i, (m) => `Correo electrónico inválido: ${m[1]}`],
  [
    /parse amount "([^"]+)":/i,
    (m) => `No se pudo interpretar el monto ${DQ}${m[1]}${DQ}. Use formato numérico (ej: 150.00).`,
  ],
  [/unknown month column (\d+)/i, (m) => `Columna de mes desconocida (posición ${m[1]}).`],
  [/no date found in reference/i, () => 'No se encontró una fecha válida en la referencia del pago.'],
  [/reference must match/i, () => 'La referencia debe tener el formato DD/MM/YYYY - DESCRIPCIÓN.'],
  [/invalid reference date/i, () => 'La fecha en la referencia no es válida.'],
  [/empty reference text/i, () => 'La referencia del pago está vacía.'],
  [/^batch write failed$/i, () => 'Error al guardar los datos. Intente nuevamente.'],
  [/^residence: (.+)/i, (m) => `Error al crear la residencia: ${recordCause(m[1])}`],
  [/^resident: (.+)/i, (m) => `Error al crear el residente: ${recordCause(m[1])}`],
  [/compound house ID: (.+)/i, (m) => `Casa con ID compuesto ${DQ}${m[1]}${DQ} omitida (no soportado).`],
  // The stored payment's status comes as stored: named in Spanish.
  [
    /^pago de (\S+) omitido: el pago existente está (confirmed|settled) y no puede sobrescribirse$/i,
    (m) => `pago de ${m[1]} omitido: el pago existente está ${m[2].toLowerCase() === 'settled' ? 'saldado' : 'confirmado'} y no puede sobrescribirse`,
  ],
  [/pago de (\w+) omitido: (.+)/i, (m) => `Pago de ${m[1]} omitido: ${m[2]}`],
  [
    /columna (\d+): amount (.+) is in the house row and no amount row follows it — pago omitido/i,
    (m) => `Columna ${m[1]}: el monto ${m[2]} está en la fila de la casa y no le sigue una fila de montos — pago omitido.`,
  ],
  [/columna (\d+): (.+) — pago omitido/i, (m) => `Columna ${m[1]}: ${cellCause(m[2])} — pago omitido.`],
  [/^email: .+ — cleared$/i, () => 'El correo electrónico tiene un formato inválido; se dejó en blanco.'],
  [/^phone: .+ — cleared$/i, () => 'El número de teléfono tiene un formato inválido; se dejó en blanco.'],
  [/^pago de (\S+) no se pudo sobrescribir: /i, (m) => `Pago de ${m[1]} no se pudo sobrescribir: no se pudo guardar en el sistema.`],
];

/** The refusals of a new residence or resident, in Spanish. */
const RECORD_CAUSES: Record<string, string> = {
  'owner name cannot be empty': 'falta el nombre del propietario.',
  'full name cannot be empty': 'falta el nombre del residente.',
  'house id cannot be empty': 'falta el número de casa.',
  'monthly fee cannot be negative': 'la cuota mensual no puede ser negativa.',
  'tenant id cannot be empty': 'falta la comunidad.',
};

function recordCause(cause: string): string {
  return RECORD_CAUSES[cause.trim().toLowerCase()] ?? 'los datos de la fila no son válidos.';
}

/** Why a month cell was left out, in Spanish (the reader's causes; an unknown one in general words). */
function cellCause(cause: string): string {
  for (const [pattern, render] of CELL_CAUSES) {
    const m = pattern.exec(cause);
    if (m) return render(m);
  }
  return /[áéíóúñ]/i.test(cause) ? cause : 'la celda no se pudo leer';
}

/** One row text of the import in Spanish: the first pattern that matches, else the text unchanged. */
export function translateMessage(text: string): string {
  for (const [pattern, render] of RULES) {
    const m = pattern.exec(text);
    if (m) return render(m);
  }
  return text;
}

/** A text that may hold several messages joined by "; ": each translated, joined by " | ". */
export function translateMessages(text: string | undefined): string {
  if (!text) return '';
  const parts = text.split('; ');
  if (parts.length === 1) return translateMessage(text);
  return parts.map(translateMessage).join(' | ');
}

/** The whole numbers of a text, in order. */
function numbersOf(text: string): number[] {
  return (text.match(/\d+/g) ?? []).map(Number);
}

/**
 * A finding of the read-back verification in Spanish, by its code, with the figures of the
 * verification (or of its own text, where the figures are the finding's own).
 */
export function verificationText(issue: VerificationIssue, v: Verification): string {
  switch (issue.code) {
    case 'CHECKSUM_MISMATCH':
      return `El total guardado (${formatCents(v.actualAmountCents)}) no coincide con el total esperado (${formatCents(v.expectedAmountCents)}).`;
    case 'COUNT_MISMATCH': {
      const [expected, found] = numbersOf(issue.message);
      if (/residence/i.test(issue.message)) {
        return `Se esperaban ${expected ?? v.expectedResidenceCount} residencias nuevas y se encontraron ${found ?? v.actualResidenceCount}.`;
      }
      return `Se esperaban ${expected ?? v.expectedPaymentCount} pagos guardados y se encontraron ${found ?? v.actualPaymentCount}.`;
    }
    case 'SAMPLE_MISMATCH':
      return `El pago revisado${issue.month ? ` de ${issue.month}` : ''} no se encontró o su monto no coincide con el archivo.`;
    case 'DUPLICATE_PAYMENT': {
      const [count] = numbersOf(issue.message);
      return `Hay ${count ?? 'varios'} pagos guardados${issue.month ? ` para ${issue.month}` : ''}; se esperaba uno como máximo.`;
    }
    default:
      return 'Los datos guardados no coinciden con el archivo en un punto que no se pudo describir.';
  }
}

/**
 * One quoted CSV field. A text that a spreadsheet would take as a formula (it starts with
 * "=", "+", "-", "@", a tab or a carriage return) is written after a "'", so that it is
 * shown as the text it is.
 */
function csvField(value: string | number | undefined): string {
  const raw = value === undefined ? '' : String(value);
  const text = /^[=+\-@\t\r]/.test(raw) ? `'${raw}` : raw;
  return `"${text.replaceAll('"', '""')}"`;
}

/** The report of the rows with an error, unconfirmed or with details, as CSV text (with its byte-order mark). */
export function importReportCsv(items: ImportItem[]): string {
  const lines = [['Fila', 'Casa', 'Residente', 'Celular', 'Correo', 'Estado', 'Detalle'].map(csvField).join(',')];
  for (const item of items) {
    const unconfirmed = !item.error && item.status === 'unconfirmed';
    if (!item.error && !unconfirmed && !item.details) continue;
    const detail = item.error
      ? [item.error, item.details].filter(Boolean).map(translateMessages).join(' | ')
      : translateMessages(item.details);
    lines.push(
      [
        item.index,
        item.houseId,
        item.residentName,
        item.phone,
        item.email,
        item.error ? 'ERROR' : unconfirmed ? 'SIN CONFIRMAR' : 'ADVERTENCIA',
        detail,
      ]
        .map(csvField)
        .join(','),
    );
  }
  return `\uFEFF${lines.join('\r\n')}`;
}

/** "reporte_importacion_YYYY-MM-DD.csv" with today's date in UTC. */
export function importReportName(now: Date = new Date()): string {
  return `reporte_importacion_${now.toISOString().slice(0, 10)}.csv`;
}
