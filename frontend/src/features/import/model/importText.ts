// The import page's Spanish for what the import answers: the dry run's issues and the
// rows' notes, each by its code with the values it names (cell, value, date used), and the
// CSV report. The refusals of the calls are worded by their code and field
// (importRefusal.ts).

import type { ImportItem, ImportNote, NoteArgs, Verification, VerificationIssue } from '../../../lib/calls/paymentImport';
import { formatCents, statusLabel } from '../../../lib/format';
import { today } from '../../../lib/today';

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
  AMOUNT_AMBIGUOUS:
    'El monto puede leerse de dos maneras (coma de miles o coma decimal); ese pago no se importa. Escríbalo con dos decimales (ej: 1,250.00 o 1.250,00).',
  AMOUNT_SHOWN_DIFFERS: 'La celda muestra un monto distinto del que contiene; se importa el monto que contiene.',
  AMOUNTS_WITHOUT_HOUSE:
    'Hay montos debajo de una fila en blanco; no se importan. Quite la fila en blanco para que queden justo debajo de su casa y valide de nuevo.',
  TOTALS_ROW: 'Fila de totales: no es una casa y no se importará.',
  DATE_DUE_DAY: 'El monto no tiene fecha de pago; el pago se importa con el día de vencimiento del mes.',
  DATE_OTHER_YEAR: 'La fecha del pago es de otro año; el pago se importa en el mes de la columna del año importado.',
  DATE_FROM_NUMBER: 'La fecha está escrita como número de serie; el pago se importa con la fecha que representa.',
  FORMULA_WITHOUT_VALUE:
    'La celda tiene una fórmula sin valor calculado y se lee vacía: si es un monto, ese pago no se importa; si es otro dato, la fila se importa sin él. Abra y guarde el archivo en su hoja de cálculo para que calcule los valores.',
  SHEET_OTHER_YEAR: 'La hoja leída es de otro año; no se importa nada de ella. Elija el año de la hoja o use la hoja del año que importa.',
  SHEETS_OF_YEAR_FIRST: 'Hay otra hoja visible del mismo año; se lee la que va primero en el libro.',
  SHEETS_OF_YEAR_NAMED: 'Hay otra hoja visible con fechas del mismo año; se lee la hoja cuyo nombre lleva el año.',
  HIDDEN_SHEET_SKIPPED: 'Una hoja oculta también es del año y no se lee: una hoja oculta no es la copia vigente.',
  HIDDEN_SHEET_READ: 'La hoja leída está oculta: el libro no tiene una hoja visible con los encabezados. Revise que sea la copia vigente.',
  MORE_ISSUES: 'Hay más observaciones de este tipo que no se muestran en la lista.',
};

/** The month of a month key as its name and year, "julio de 2025"; any other text unchanged. */
const MONTHS = ['enero', 'febrero', 'marzo', 'abril', 'mayo', 'junio', 'julio', 'agosto', 'septiembre', 'octubre', 'noviembre', 'diciembre'];
function monthText(key: string | undefined): string {
  const m = /^(\d{4})-(\d{2})$/.exec(key ?? '');
  const name = m ? MONTHS[Number(m[2]) - 1] : undefined;
  return m && name ? `${name} de ${m[1]}` : (key ?? '');
}

/** A "YYYY-MM-DD" day in words, "5 de julio de 2026", which no order of day and month can blur. */
function dayText(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const name = m ? MONTHS[Number(m[2]) - 1] : undefined;
  return m && name ? `${Number(m[3])} de ${name} de ${m[1]}` : date;
}

const Q = (text: string | undefined) => `«${text ?? ''}»`;

/** Where a note or an issue points, as a clause: the sheet, the cell and what it holds, the date used. */
export function placeText(a: NoteArgs): string {
  const parts: string[] = [];
  if (a.sheet) parts.push(`hoja ${Q(a.sheet)}`);
  if (a.cell) parts.push(a.value ? `celda ${a.cell}: ${Q(a.value)}` : `celda ${a.cell}`);
  else if (a.value) parts.push(Q(a.value));
  if (a.expected !== undefined && a.expected !== '') parts.push(`se esperaba ${Q(a.expected)}`);
  if (a.date) parts.push(`se usó el ${dayText(a.date)}`);
  return parts.join('; ');
}

/** The text with where it points put inside its first sentence, before that sentence's full stop. */
function withPlace(text: string, a: NoteArgs): string {
  const place = placeText(a);
  if (!place) return text;
  const end = /\.(\s|$)/.exec(text);
  return end ? `${text.slice(0, end.index)} (${place})${text.slice(end.index)}` : `${text} (${place}).`;
}

/** The Spanish text of an issue: by its code (else its message, else the code), with where it is. */
export function issueText(issue: { code: string; message?: string } & NoteArgs): string {
  if (issue.code === 'MORE_ISSUES' && issue.count) {
    return issue.count === 1
      ? 'Hay 1 observación más de este tipo que no se muestra en la lista.'
      : `Hay ${issue.count} observaciones más de este tipo que no se muestran en la lista.`;
  }
  if (issue.code === 'SHEET_OTHER_YEAR' && issue.year && issue.sheet) {
    return `La hoja ${Q(issue.sheet)} es de ${issue.year}, no del año elegido; no se importa nada de ella. Elija el año ${issue.year} en «Año de los datos» o use la hoja del año que importa.`;
  }
  if ((issue.code === 'SHEETS_OF_YEAR_FIRST' || issue.code === 'SHEETS_OF_YEAR_NAMED') && issue.sheet && issue.value) {
    const why =
      issue.code === 'SHEETS_OF_YEAR_FIRST'
        ? `las dos son del año y ${Q(issue.sheet)} va primero en el libro`
        : `el nombre de ${Q(issue.sheet)} lleva el año y ${Q(issue.value)} solo tiene fechas del año`;
    return `Hay dos hojas visibles del año, ${Q(issue.sheet)} y ${Q(issue.value)}: se lee ${Q(issue.sheet)} porque ${why}. Si la vigente es ${Q(issue.value)}, borre u oculte la otra y valide de nuevo.`;
  }
  if (issue.code === 'HIDDEN_SHEET_SKIPPED' && issue.sheet) {
    return `La hoja oculta ${Q(issue.sheet)} también es del año y no se lee: una hoja oculta no es la copia vigente.`;
  }
  if (issue.code === 'HIDDEN_SHEET_READ' && issue.sheet) {
    return `La hoja leída ${Q(issue.sheet)} está oculta: el libro no tiene una hoja visible con los encabezados. Revise que sea la copia vigente.`;
  }
  if (issue.code === 'AMOUNTS_WITHOUT_HOUSE' && issue.cell) return amountsWithoutHouse(issue);
  const known = ISSUE_TEXT[issue.code];
  if (known) return withPlace(known, issue);
  // A row's note that the import will give, said by the dry run beforehand.
  const note = NOTE_TEXT[issue.code];
  return note ? note(issue) : issue.message || issue.code;
}

/** Amounts below a blank row: their cells, the house row above them, and what to do. */
function amountsWithoutHouse(a: NoteArgs): string {
  const where = a.row ? `, no justo debajo de la casa de la fila ${a.row}` : ' y no tienen una casa encima';
  return `Los montos de ${a.cell} están debajo de una fila en blanco${where}; no se importan. Quite la fila en blanco para que queden justo debajo de su casa y valide de nuevo.`;
}

/** The fields a record refuses, in Spanish. */
const FIELD_TEXT: Record<string, string> = {
  ownerName: 'falta el nombre del propietario',
  houseId: 'falta el número de casa',
  monthlyFee: 'la cuota mensual no puede ser negativa',
  tenantId: 'falta la comunidad',
};
const fieldText = (field: string | undefined) => (field && FIELD_TEXT[field]) || 'los datos de la fila no son válidos';

const money = (cents: number | undefined) => formatCents(cents ?? 0);

/** The rows' notes and failures in Spanish, by code. */
export const NOTE_TEXT: Record<string, (a: NoteArgs) => string> = {
  PHONE_CLEARED: (a) => withPlace('El número de teléfono tiene un formato inválido; la fila se importa sin teléfono.', a),
  EMAIL_CLEARED: (a) => withPlace('El correo electrónico tiene un formato inválido; la fila se importa sin correo.', a),
  AMOUNT_IN_HOUSE_ROW: (a) =>
    withPlace(
      'El monto está en la fila de la casa y no le sigue una fila de montos; ese pago no se importa. Escríbalo en la fila de debajo de la casa.',
      a,
    ),
  AMOUNT_UNREADABLE: (a) =>
    withPlace('No se pudo interpretar el monto; ese pago no se importa. Use formato numérico (ej: 150.00).', a),
  AMOUNT_AMBIGUOUS: (a) =>
    withPlace(
      'El monto puede leerse de dos maneras (coma de miles o coma decimal); ese pago no se importa. Escríbalo con dos decimales.',
      a,
    ),
  AMOUNT_SHOWN_DIFFERS: (a) =>
    withPlace(
      `La celda muestra ${Q(a.value)} pero contiene ${money(a.amountCents)}; se importa el monto que contiene.`,
      { cell: a.cell },
    ),
  AMOUNTS_WITHOUT_HOUSE: (a) => amountsWithoutHouse(a),
  CELL_UNREADABLE: (a) => withPlace('La celda no se pudo leer; ese pago no se importa.', a),
  AMBIGUOUS_DATE: (a) =>
    withPlace('No se encontró una fecha en la referencia; el pago se importa con la fecha de vencimiento del mes.', a),
  DATE_DUE_DAY: (a) => withPlace(ISSUE_TEXT.DATE_DUE_DAY, a),
  DATE_OTHER_YEAR: (a) => withPlace(ISSUE_TEXT.DATE_OTHER_YEAR, a),
  DATE_FROM_NUMBER: (a) => withPlace(ISSUE_TEXT.DATE_FROM_NUMBER, a),
  FORMULA_WITHOUT_VALUE: (a) => withPlace(ISSUE_TEXT.FORMULA_WITHOUT_VALUE, a),
  PAYMENT_SPLIT: (a) =>
    `El pago de ${money(a.amountCents)} de ${monthText(a.month)} se importa dividido en ${a.count ?? 0} mes(es).`,
  PAYMENT_SPLIT_REST: (a) =>
    `Del pago de ${money(a.amountCents)} de ${monthText(a.month)} no se importan ${money(a.restCents)}: no quedan meses libres hasta diciembre de ${a.year ?? ''}.`,
  MISSING_HOUSE_NUMBER: (a) => withPlace('Falta el número de casa; la fila no se importa.', a),
  MISSING_OWNER_NAME: (a) => withPlace('Falta el nombre del propietario; la fila no se importa.', a),
  RESIDENCE_REFUSED: (a) => `No se pudo crear la residencia (${fieldText(a.field)}); la fila no se importa.`,
  RESIDENT_REFUSED: (a) => `No se pudo crear el residente (${fieldText(a.field)}); la fila no se importa.`,
  WRITE_FAILED: () => 'Error al guardar los datos; la fila no se importó. Intente nuevamente.',
  HOUSE_REPEATED: (a) =>
    `La casa ${Q(a.value)} se repite (ya aparece en la fila ${a.row ?? ''}): sus pagos se suman a esa casa, sin crear otra residencia.`,
  PAYMENT_REPEATED: (a) =>
    `Pago de ${monthText(a.month)} omitido: el archivo ya trae un pago de esta casa para este mes (fila ${a.row ?? ''}).`,
  PAYMENT_REFUSED: (a) => `Pago de ${monthText(a.month)} omitido: los datos del pago no son válidos.`,
  PAYMENT_LOCKED: (a) =>
    `Pago de ${monthText(a.month)} omitido: el pago existente está ${statusLabel(a.status ?? '').toLowerCase()} y no puede sobrescribirse.`,
  PAYMENT_STORED: (a) =>
    `Pago de ${monthText(a.month)} omitido: ya existe un pago para este mes (marque sobrescribir para reemplazarlo).`,
  PAYMENT_STORED_MEANWHILE: (a) =>
    `Pago de ${monthText(a.month)} omitido: se registró otro pago para este mes durante la importación.`,
  OVERWRITE_FAILED: (a) => `Pago de ${monthText(a.month)} no se pudo sobrescribir: no se pudo guardar en el sistema.`,
  RESIDENCE_NOT_STORED: () => 'El registro de la residencia no se guardó.',
  RESIDENCE_UNCONFIRMED: () => 'El registro de la residencia está sin confirmar: no se sabe si se guardó.',
  RESIDENT_NOT_STORED: () => 'El registro del residente no se guardó.',
  RESIDENT_UNCONFIRMED: () => 'El registro del residente está sin confirmar: no se sabe si se guardó.',
  PAYMENT_NOT_STORED: (a) => `Pago de ${monthText(a.month)} no guardado.`,
  PAYMENT_UNCONFIRMED: (a) => `Pago de ${monthText(a.month)} sin confirmar: no se sabe si se guardó.`,
  OVERWRITE_UNCONFIRMED: (a) => `Pago de ${monthText(a.month)} sobrescrito sin confirmar: no se sabe si se guardó.`,
};

/** One note in Spanish: by its code; a code the page does not know, in general words. */
export function noteText(note: ImportNote): string {
  const word = NOTE_TEXT[note.code];
  return word ? word(note) : withPlace('Observación de la importación sin descripción.', note);
}

/** Several notes, each in Spanish, joined by " | ". */
export function notesText(notes: ImportNote[] | undefined): string {
  return (notes ?? []).map(noteText).join(' | ');
}

/** A row's failure in Spanish: its code (else general words), then what of it is not stored. */
export function itemErrorText(item: ImportItem): string {
  if (!item.error && !item.errorNote) return '';
  const failure = item.errorNote ? noteText(item.errorNote) : 'La fila no se pudo importar.';
  return [failure, notesText(item.notes)].filter(Boolean).join(' | ');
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
    case 'UNCONFIRMED_ROWS': {
      const [count] = numbersOf(issue.message);
      return `No se pudo confirmar que se guardaran ${count ?? 'algunas'} filas importadas; revise la lista de pagos antes de importar de nuevo.`;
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

/** The report of the rows with an error, unconfirmed or with notes, as CSV text (with its byte-order mark). */
export function importReportCsv(items: ImportItem[]): string {
  const lines = [['Fila', 'Casa', 'Residente', 'Celular', 'Correo', 'Estado', 'Detalle'].map(csvField).join(',')];
  for (const item of items) {
    const unconfirmed = !item.error && item.status === 'unconfirmed';
    const detail = item.error ? itemErrorText(item) : notesText(item.notes);
    if (!detail && !unconfirmed) continue;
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

/** "reporte_importacion_YYYY-MM-DD.csv" with the program's date of today. */
export function importReportName(now: Date = new Date()): string {
  return `reporte_importacion_${today(now)}.csv`;
}
