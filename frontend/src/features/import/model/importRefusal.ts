// The import's refusals in Spanish, decided by the refusal's code and field. The limits
// and the header problems carry their figures in the back end's text: a bound as the
// text's last number, a column as its quoted name, position and found heading.

import { refusalCode, refusalField, rejectionText } from '../../../lib/refusal';
import { userTextOr } from '../../../lib/errorText';
import { FEE_REFUSED } from './importForm';

const DQ = '"';

/** The parts of a refusal's text that its Spanish repeats. */
export interface RefusalFigures {
  /** The double-quoted values, in order, without their quotes. */
  quoted: string[];
  /** The whole numbers outside the quotes, in order. */
  numbers: string[];
}

/** The quoted values and the numbers of a back-end text. */
export function refusalFigures(text: string): RefusalFigures {
  const quoted: string[] = [];
  const numbers: string[] = [];
  let outside = '';
  let at = 0;
  while (at < text.length) {
    const open = text.indexOf(DQ, at);
    const close = open < 0 ? -1 : text.indexOf(DQ, open + 1);
    if (close < 0) {
      outside += text.slice(at);
      break;
    }
    outside += `${text.slice(at, open)} `;
    quoted.push(text.slice(open + 1, close));
    at = close + 1;
  }
  for (const run of outside.match(/\d+/g) ?? []) numbers.push(run);
  return { quoted, numbers };
}

const last = (list: string[]) => list[list.length - 1] ?? '';

/** " Hoja leída: "Pagos"." when the text names the sheet it read, else "". */
function sheetRead(sheet: string | undefined): string {
  return sheet ? ` Hoja leída: ${DQ}${sheet}${DQ}.` : '';
}

function missingColumn({ quoted, numbers }: RefusalFigures): string {
  const head = `Falta la columna ${DQ}${quoted[0] ?? ''}${DQ} en la posición ${numbers[0] ?? ''}.`;
  if (quoted.length < 2) return head;
  return `${head} Se encontró: ${DQ}${quoted[1] || '(vacío)'}${DQ}.${sheetRead(quoted[2])}`;
}

type Wording = (figures: RefusalFigures) => string;

/** The Spanish of the import's validation refusals, by field. */
const VALIDATION: Record<string, Wording> = {
  fileSize: () => 'El archivo supera el tamaño máximo permitido de 10MB.',
  fileBase64: () => 'El archivo está dañado o no es un Excel válido.',
  sheet: () => 'El archivo Excel no contiene ninguna hoja.',
  headerRow: (f) =>
    `La hoja no contiene los encabezados esperados. Descargue la plantilla oficial.${sheetRead(f.quoted[0])}`,
  headers: missingColumn,
  cells: (f) => `El archivo supera el máximo permitido de ${last(f.numbers)} celdas con datos.`,
  sharedStrings: (f) => `El archivo supera el máximo permitido de ${last(f.numbers)} textos compartidos.`,
  text: (f) => `El texto del archivo supera el máximo permitido de ${last(f.numbers)}MB.`,
  houseRows: (f) => `El archivo supera el máximo permitido de ${last(f.numbers)} filas de casas.`,
  defaultMonthlyFeeCents: () => FEE_REFUSED,
  // "sheet %q holds payments of %d, not of %d": the sheet, its year and the year chosen.
  sheetYear: (f) => {
    const [year, chosen] = f.numbers.slice(-2);
    return `La hoja ${DQ}${f.quoted[0] ?? ''}${DQ} es de ${year ?? ''}, no de ${chosen ?? ''}; no se importa nada de ella. Elija el año ${year ?? ''} o use la hoja de ${chosen ?? ''}.`;
  },
  // "target year %d out of allowed range [%d, %d]": the bounds are the last two numbers.
  targetYear: (f) => {
    const [low, high] = f.numbers.slice(-2);
    return low && high ? `El año de los datos debe estar entre ${low} y ${high}.` : 'El año de los datos no es válido.';
  },
};

export const SERVICE_UNAVAILABLE = 'El servicio no está disponible en este momento. Intente nuevamente.';
export const IMPORT_FORBIDDEN = 'No tiene permiso para importar pagos.';

/**
 * What the page shows for a refused dry run or import: the Spanish of its field, of its
 * kind (an unreachable service, a refused role), a Spanish sentence of the back end as it
 * stands, else `fallback`. No English, store or SDK text reaches the page.
 */
export function importRefusalText(reason: unknown, fallback: string): string {
  const text = rejectionText(reason);
  if (!text) return fallback;
  const code = refusalCode(reason);
  const wording = code === 'validation' ? VALIDATION[refusalField(reason)] : undefined;
  if (wording) return wording(refusalFigures(text));
  if (code === 'unavailable') return SERVICE_UNAVAILABLE;
  if (code === 'forbidden') return IMPORT_FORBIDDEN;
  return userTextOr(reason, fallback);
}
