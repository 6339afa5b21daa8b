import { describe, expect, it } from 'vitest';
import { refusal } from '../../../test/fakeBridge';
import type { ErrorCode } from '../../../lib/refusal';
import { importRefusalText, refusalFigures } from './importRefusal';

const FALLBACK = 'No se pudo validar el archivo.';

describe('import refusals', () => {
  it('words each refusal by its code and field, with the figures of its text', () => {
    const cases: [ErrorCode, string, string, string][] = [
      ['validation', 'fileSize', 'file size exceeds 10MB limit', 'El archivo supera el tamaño máximo permitido de 10MB.'],
      [
        'validation',
        'sharedStrings',
        'open import file: workbook shared strings exceed 400000 limit',
        'El archivo supera el máximo permitido de 400000 textos compartidos.',
      ],
      ['validation', 'text', 'open import file: workbook text exceeds 32MB limit', 'El texto del archivo supera el máximo permitido de 32MB.'],
      [
        'validation',
        'cells',
        'read sheet "Pagos": workbook cells exceed 400000 limit',
        'El archivo supera el máximo permitido de 400000 celdas con datos.',
      ],
      [
        'validation',
        'cells',
        'read sheet "Pagos 2025": workbook cells exceed 400000 limit',
        'El archivo supera el máximo permitido de 400000 celdas con datos.',
      ],
      ['validation', 'text', 'read sheet "Pagos": workbook text exceeds 32MB limit', 'El texto del archivo supera el máximo permitido de 32MB.'],
      ['validation', 'houseRows', 'house rows exceed 10000 limit', 'El archivo supera el máximo permitido de 10000 filas de casas.'],
      ['validation', 'fileBase64', 'decode base64 payload: illegal base64 data', 'El archivo está dañado o no es un Excel válido.'],
      [
        'validation',
        'fileBase64',
        'open import file: zip: Not a zip archive',
        'El archivo está dañado o no es un Excel válido.',
      ],
      ['validation', 'sheet', 'excel file has no sheets', 'El archivo Excel no contiene ninguna hoja.'],
      [
        'validation',
        'headerRow',
        'sheet does not contain a valid header row',
        'La hoja no contiene los encabezados esperados. Descargue la plantilla oficial.',
      ],
      [
        'validation',
        'headers',
        'missing required column "NOMBRE" at position 3, got "NOMBRES"',
        'Falta la columna "NOMBRE" en la posición 3. Se encontró: "NOMBRES".',
      ],
      [
        'validation',
        'headers',
        'missing required column "ESTADO" at position 16, got ""',
        'Falta la columna "ESTADO" en la posición 16. Se encontró: "(vacío)".',
      ],
      ['validation', 'headers', 'missing required column "MAYO" at position 6', 'Falta la columna "MAYO" en la posición 6.'],
      // The sheet the import read, as the back end names it.
      [
        'validation',
        'headers',
        'missing required column "NOMBRE" at position 3, got "NOMBRES" (sheet "Pagos 2025")',
        'Falta la columna "NOMBRE" en la posición 3. Se encontró: "NOMBRES". Hoja leída: "Pagos 2025".',
      ],
      [
        'validation',
        'headerRow',
        'sheet does not contain a valid header row (sheet "Instrucciones")',
        'La hoja no contiene los encabezados esperados. Descargue la plantilla oficial. Hoja leída: "Instrucciones".',
      ],
      [
        'validation',
        'targetYear',
        'target year 2022 out of allowed range [2023, 2026]',
        'El año de los datos debe estar entre 2023 y 2026.',
      ],
      [
        'validation',
        'sheetYear',
        'sheet "Cuotas 2025" holds payments of 2025, not of 2026',
        'La hoja "Cuotas 2025" es de 2025, no de 2026; no se importa nada de ella. Elija el año 2025 o use la hoja de 2026.',
      ],
      ['validation', 'defaultMonthlyFeeCents', 'default monthly fee must be greater than zero', 'Debe ingresar una cuota mensual válida.'],
      ['forbidden', '', 'forbidden: admin role required', 'No tiene permiso para importar pagos.'],
      // A text that only names a field's wording is not worded without the code: the
      // page's own text, never the English one.
      ['internal', 'fileSize', 'file size exceeds 10MB limit', FALLBACK],
      ['conflict', 'headers', 'missing required column "MAYO" at position 6', FALLBACK],
      ['validation', 'other', 'import write failed: the data store is not configured', FALLBACK],
    ];
    for (const [code, field, text, spanish] of cases) {
      expect(importRefusalText(refusal(code, text, field || undefined), FALLBACK), `${code}/${field}: ${text}`).toBe(spanish);
    }
  });

  it('never shows the store’s wording, and falls back when the refusal has no text', () => {
    expect(importRefusalText(refusal('unavailable', 'load existing residences: dynamodb: throttled'), FALLBACK)).toBe(
      'El servicio no está disponible en este momento. Intente nuevamente.',
    );
    expect(importRefusalText(refusal('internal', 'import write failed: operation error DynamoDB: BatchWriteItem'), FALLBACK)).toBe(FALLBACK);
    expect(importRefusalText(refusal('internal', ''), FALLBACK)).toBe(FALLBACK);
    expect(importRefusalText(undefined, FALLBACK)).toBe(FALLBACK);
    expect(importRefusalText('payment import is not configured', FALLBACK)).toBe(FALLBACK);
  });

  it('reads the quoted values and the numbers outside them', () => {
    expect(refusalFigures('missing required column "NO. 1" at position 2, got "3"')).toEqual({
      quoted: ['NO. 1', '3'],
      numbers: ['2'],
    });
    expect(refusalFigures('an unclosed "quote 5')).toEqual({ quoted: [], numbers: ['5'] });
    expect(refusalFigures('')).toEqual({ quoted: [], numbers: [] });
  });
});
