import { describe, expect, it } from 'vitest';
import type { ImportNote } from '../../../lib/calls/paymentImport';
import {
  importReportCsv,
  importReportName,
  issueText,
  itemErrorText,
  NOTE_TEXT,
  noteText,
  notesText,
  verificationText,
} from './importText';

/** The page's money and dates, with plain blanks. */
const plain = (text: string) => text.replace(/\u00a0/g, ' ').replace(/\$\s/g, '$');

describe('import texts', () => {
  it('words each row note from its code and the values it names', () => {
    const cases: [ImportNote, string][] = [
      [
        { code: 'PHONE_CLEARED', cell: 'D4', value: '12' },
        'El número de teléfono tiene un formato inválido; la fila se importa sin teléfono (celda D4: «12»).',
      ],
      [
        { code: 'EMAIL_CLEARED', cell: 'E8', value: 'malo@' },
        'El correo electrónico tiene un formato inválido; la fila se importa sin correo (celda E8: «malo@»).',
      ],
      [
        { code: 'AMOUNT_IN_HOUSE_ROW', cell: 'F10', value: '120.00' },
        'El monto está en la fila de la casa y no le sigue una fila de montos; ese pago no se importa (celda F10: «120.00»). Escríbalo en la fila de debajo de la casa.',
      ],
      [
        { code: 'AMOUNT_UNREADABLE', cell: 'G6', value: 'abc' },
        'No se pudo interpretar el monto; ese pago no se importa (celda G6: «abc»). Use formato numérico (ej: 150.00).',
      ],
      [
        { code: 'AMOUNT_AMBIGUOUS', cell: 'H5', value: '1,250' },
        'El monto puede leerse de dos maneras (coma de miles o coma decimal); ese pago no se importa (celda H5: «1,250»). Escríbalo con dos decimales.',
      ],
      [{ code: 'CELL_UNREADABLE', cell: 'F5' }, 'La celda no se pudo leer; ese pago no se importa (celda F5).'],
      [
        { code: 'AMOUNT_SHOWN_DIFFERS', cell: 'F5', value: '86', amountCents: 8550 },
        'La celda muestra «86» pero contiene $85.50; se importa el monto que contiene (celda F5).',
      ],
      [
        { code: 'AMOUNTS_WITHOUT_HOUSE', cell: 'F12:H12', row: 10 },
        'Los montos de F12:H12 están debajo de una fila en blanco, no justo debajo de la casa de la fila 10; no se importan. Quite la fila en blanco para que queden justo debajo de su casa y valide de nuevo.',
      ],
      [
        { code: 'AMBIGUOUS_DATE', cell: 'H4', value: '10-julio', date: '2026-07-05' },
        'No se encontró una fecha en la referencia; el pago se importa con la fecha de vencimiento del mes (celda H4: «10-julio»; se usó el 5 de julio de 2026).',
      ],
      [
        { code: 'PAYMENT_SPLIT', month: '2025-12', count: 3, amountCents: 36000 },
        'El pago de $360.00 de diciembre de 2025 se importa dividido en 3 mes(es).',
      ],
      [
        { code: 'PAYMENT_SPLIT_REST', month: '2025-12', year: 2026, amountCents: 100000, restCents: 87000 },
        'Del pago de $1,000.00 de diciembre de 2025 no se importan $870.00: no quedan meses libres hasta diciembre de 2026.',
      ],
      [{ code: 'MISSING_HOUSE_NUMBER', cell: 'B4' }, 'Falta el número de casa; la fila no se importa (celda B4).'],
      [{ code: 'MISSING_OWNER_NAME', cell: 'C4' }, 'Falta el nombre del propietario; la fila no se importa (celda C4).'],
      [{ code: 'RESIDENCE_REFUSED', field: 'ownerName' }, 'No se pudo crear la residencia (falta el nombre del propietario); la fila no se importa.'],
      [{ code: 'RESIDENT_REFUSED' }, 'No se pudo crear el residente (los datos de la fila no son válidos); la fila no se importa.'],
      [{ code: 'WRITE_FAILED' }, 'Error al guardar los datos; la fila no se importó. Intente nuevamente.'],
      [
        { code: 'HOUSE_REPEATED', value: 'A12', row: 4 },
        'La casa «A12» se repite (ya aparece en la fila 4): sus pagos se suman a esa casa, sin crear otra residencia.',
      ],
      [
        { code: 'PAYMENT_REPEATED', month: '2025-05', row: 4 },
        'Pago de mayo de 2025 omitido: el archivo ya trae un pago de esta casa para este mes (fila 4).',
      ],
      [{ code: 'PAYMENT_REFUSED', month: '2025-05' }, 'Pago de mayo de 2025 omitido: los datos del pago no son válidos.'],
      [
        { code: 'PAYMENT_LOCKED', month: '2025-05', status: 'settled' },
        'Pago de mayo de 2025 omitido: el pago existente está saldado y no puede sobrescribirse.',
      ],
      [
        { code: 'PAYMENT_LOCKED', month: '2025-06', status: 'confirmed' },
        'Pago de junio de 2025 omitido: el pago existente está confirmado y no puede sobrescribirse.',
      ],
      [
        { code: 'PAYMENT_STORED', month: '2025-05' },
        'Pago de mayo de 2025 omitido: ya existe un pago para este mes (marque sobrescribir para reemplazarlo).',
      ],
      [
        { code: 'PAYMENT_STORED_MEANWHILE', month: '2025-06' },
        'Pago de junio de 2025 omitido: se registró otro pago para este mes durante la importación.',
      ],
      [
        { code: 'OVERWRITE_FAILED', month: '2025-06' },
        'Pago de junio de 2025 no se pudo sobrescribir: no se pudo guardar en el sistema.',
      ],
      [{ code: 'RESIDENCE_NOT_STORED' }, 'El registro de la residencia no se guardó.'],
      [{ code: 'RESIDENCE_UNCONFIRMED' }, 'El registro de la residencia está sin confirmar: no se sabe si se guardó.'],
      [{ code: 'RESIDENT_NOT_STORED' }, 'El registro del residente no se guardó.'],
      [{ code: 'RESIDENT_UNCONFIRMED' }, 'El registro del residente está sin confirmar: no se sabe si se guardó.'],
      [{ code: 'PAYMENT_NOT_STORED', month: '2025-06' }, 'Pago de junio de 2025 no guardado.'],
      [{ code: 'PAYMENT_UNCONFIRMED', month: '2025-07' }, 'Pago de julio de 2025 sin confirmar: no se sabe si se guardó.'],
      [
        { code: 'OVERWRITE_UNCONFIRMED', month: '2025-07' },
        'Pago de julio de 2025 sobrescrito sin confirmar: no se sabe si se guardó.',
      ],
      [
        { code: 'DATE_DUE_DAY', cell: 'H5', value: '85', date: '2026-07-05' },
        'El monto no tiene fecha de pago; el pago se importa con el día de vencimiento del mes (celda H5: «85»; se usó el 5 de julio de 2026).',
      ],
      [
        { code: 'DATE_OTHER_YEAR', cell: 'G4', value: '28/12/2025', month: '2026-06', date: '2025-12-28' },
        'La fecha del pago es de otro año; el pago se importa en el mes de la columna del año importado (celda G4: «28/12/2025»; se usó el 28 de diciembre de 2025).',
      ],
      [
        { code: 'DATE_FROM_NUMBER', cell: 'F4', value: '46183', date: '2026-06-10' },
        'La fecha está escrita como número de serie; el pago se importa con la fecha que representa (celda F4: «46183»; se usó el 10 de junio de 2026).',
      ],
      [
        { code: 'FORMULA_WITHOUT_VALUE', cell: 'I5' },
        'La celda tiene una fórmula sin valor calculado y se lee vacía: si es un monto, ese pago no se importa; si es otro dato, la fila se importa sin él (celda I5). Abra y guarde el archivo en su hoja de cálculo para que calcule los valores.',
      ],
      [{ code: 'SOMETHING_NEW', cell: 'F5' }, 'Observación de la importación sin descripción (celda F5).'],
    ];
    for (const [note, spanish] of cases) expect(plain(noteText(note)), note.code).toBe(spanish);
    // Each is a sentence, or several: a capital first letter and a full stop at the end.
    for (const [note] of cases) expect(noteText(note), note.code).toMatch(/^[A-ZÁÉÍÓÚÑ].*\.$/s);
    // Every code the table words is among the cases: a new code needs its case.
    const covered = new Set(cases.map(([n]) => n.code));
    for (const code of Object.keys(NOTE_TEXT)) expect(covered.has(code), code).toBe(true);
  });

  it('joins the notes of a row and words its failure and its status', () => {
    expect(notesText(undefined)).toBe('');
    expect(notesText([{ code: 'PAYMENT_STORED', month: '2025-05' }, { code: 'EMAIL_CLEARED', cell: 'E4', value: 'x' }])).toBe(
      'Pago de mayo de 2025 omitido: ya existe un pago para este mes (marque sobrescribir para reemplazarlo). | ' +
        'El correo electrónico tiene un formato inválido; la fila se importa sin correo (celda E4: «x»).',
    );
    expect(itemErrorText({ index: 4, error: 'batch write failed', errorNote: { code: 'WRITE_FAILED' } })).toBe(
      'Error al guardar los datos; la fila no se importó. Intente nuevamente.',
    );
    expect(itemErrorText({ index: 4, error: 'something internal' })).toBe('La fila no se pudo importar.');
    expect(itemErrorText({ index: 4 })).toBe('');
    expect(
      itemErrorText({
        index: 4,
        error: 'batch write failed',
        errorNote: { code: 'WRITE_FAILED' },
        notes: [{ code: 'RESIDENCE_UNCONFIRMED' }, { code: 'PAYMENT_NOT_STORED', month: '2025-05' }],
      }),
    ).toBe(
      'Error al guardar los datos; la fila no se importó. Intente nuevamente. | El registro de la residencia está sin confirmar: no se sabe si se guardó. | Pago de mayo de 2025 no guardado.',
    );
  });

  it('names issue codes in Spanish with where they are, else their message, else the code', () => {
    expect(issueText({ code: 'ALREADY_EXISTS', message: 'a payment for 2025-05 already exists' })).toBe(
      'Ya existe un pago registrado para esta casa y mes.',
    );
    expect(
      issueText({ code: 'AMBIGUOUS_DATE', message: 'x', cell: 'F4', value: '10-jul-2026x', date: '2026-07-05' }),
    ).toBe('La fecha del pago es ambigua; se usó una fecha por defecto (celda F4: «10-jul-2026x»; se usó el 5 de julio de 2026).');
    expect(
      issueText({ code: 'MISSING_HEADERS', message: 'x', sheet: 'Instrucciones', cell: 'B3', value: '', expected: 'NO. DE CASA' }),
    ).toBe('Faltan columnas obligatorias en el encabezado del archivo (hoja «Instrucciones»; celda B3; se esperaba «NO. DE CASA»).');
    expect(issueText({ code: 'TOTALS_ROW', message: 'x', cell: 'B30', value: 'TOTAL' })).toBe(
      'Fila de totales: no es una casa y no se importará (celda B30: «TOTAL»).',
    );
    expect(issueText({ code: 'MORE_ISSUES', message: '19000 more warnings not listed', count: 19000 })).toBe(
      'Hay 19000 observaciones más de este tipo que no se muestran en la lista.',
    );
    expect(issueText({ code: 'MORE_ISSUES', message: '1 more warnings not listed', count: 1 })).toBe(
      'Hay 1 observación más de este tipo que no se muestra en la lista.',
    );
    expect(issueText({ code: 'FORMULA_WITHOUT_VALUE', message: 'x', cell: 'I5' })).toBe(
      'La celda tiene una fórmula sin valor calculado y se lee vacía: si es un monto, ese pago no se importa; si es otro dato, la fila se importa sin él (celda I5). Abra y guarde el archivo en su hoja de cálculo para que calcule los valores.',
    );
    expect(issueText({ code: 'SHEET_OTHER_YEAR', message: 'x', sheet: 'Cuotas 2025', year: 2025 })).toBe(
      'La hoja «Cuotas 2025» es de 2025, no del año elegido; no se importa nada de ella. Elija el año 2025 en «Año de los datos» o use la hoja del año que importa.',
    );
    // Which sheet is read and why, amounts nobody's, and a row's note said by the dry run
    // before the import, worded as the import words it.
    const cases: [Parameters<typeof issueText>[0], string][] = [
      [
        { code: 'SHEETS_OF_YEAR_FIRST', message: 'x', sheet: 'Cuotas 2026', value: 'Cuotas 2026 (2)' },
        'Hay dos hojas visibles del año, «Cuotas 2026» y «Cuotas 2026 (2)»: se lee «Cuotas 2026» porque las dos son del año y «Cuotas 2026» va primero en el libro. Si la vigente es «Cuotas 2026 (2)», borre u oculte la otra y valide de nuevo.',
      ],
      [
        { code: 'SHEETS_OF_YEAR_NAMED', message: 'x', sheet: 'Cuotas 2026', value: 'Hoja1' },
        'Hay dos hojas visibles del año, «Cuotas 2026» y «Hoja1»: se lee «Cuotas 2026» porque el nombre de «Cuotas 2026» lleva el año y «Hoja1» solo tiene fechas del año. Si la vigente es «Hoja1», borre u oculte la otra y valide de nuevo.',
      ],
      [
        { code: 'HIDDEN_SHEET_SKIPPED', message: 'x', sheet: 'Cuotas 2026' },
        'La hoja oculta «Cuotas 2026» también es del año y no se lee: una hoja oculta no es la copia vigente.',
      ],
      [
        { code: 'HIDDEN_SHEET_READ', message: 'x', sheet: 'Borrador' },
        'La hoja leída «Borrador» está oculta: el libro no tiene una hoja visible con los encabezados. Revise que sea la copia vigente.',
      ],
      [
        { code: 'AMOUNTS_WITHOUT_HOUSE', message: 'x', cell: 'F12:H12', row: 0 },
        'Los montos de F12:H12 están debajo de una fila en blanco y no tienen una casa encima; no se importan. Quite la fila en blanco para que queden justo debajo de su casa y valide de nuevo.',
      ],
      [
        { code: 'AMOUNT_IN_HOUSE_ROW', message: 'row 4: the import notes AMOUNT_IN_HOUSE_ROW', cell: 'F4', value: '85' },
        'El monto está en la fila de la casa y no le sigue una fila de montos; ese pago no se importa (celda F4: «85»). Escríbalo en la fila de debajo de la casa.',
      ],
    ];
    for (const [issue, spanish] of cases) expect(issueText(issue), issue.code).toBe(spanish);
    expect(issueText({ code: 'DATE_FROM_NUMBER', message: 'x', cell: 'F4', value: '46183', date: '2026-06-10' })).toBe(
      'La fecha está escrita como número de serie; el pago se importa con la fecha que representa (celda F4: «46183»; se usó el 10 de junio de 2026).',
    );
    expect(issueText({ code: 'NEW_CODE', message: 'an english message' })).toBe('an english message');
    expect(issueText({ code: 'NEW_CODE' })).toBe('NEW_CODE');
  });

  it('words each verification finding in Spanish with its figures', () => {
    const v = {
      expectedAmountCents: 60000,
      actualAmountCents: 48000,
      expectedPaymentCount: 5,
      actualPaymentCount: 4,
      expectedResidenceCount: 2,
      actualResidenceCount: 1,
      sampledCount: 5,
    };
    const cases: [string, string, string | undefined, string][] = [
      ['CHECKSUM_MISMATCH', 'expected total 60000 cents, found 48000 cents in the post-import DynamoDB read-back', undefined, 'El total guardado ($480.00) no coincide con el total esperado ($600.00).'],
      ['COUNT_MISMATCH', 'expected 5 payments on file for the tenant/year, found 4', undefined, 'Se esperaban 5 pagos guardados y se encontraron 4.'],
      ['COUNT_MISMATCH', 'expected 2 new residences, found 1', undefined, 'Se esperaban 2 residencias nuevas y se encontraron 1.'],
      ['SAMPLE_MISMATCH', 'sampled payment for house A1 month 2025-05 not found (or amount mismatch) in the post-import read-back', '2025-05', 'El pago revisado de 2025-05 no se encontró o su monto no coincide con el archivo.'],
      ['DUPLICATE_PAYMENT', '2 payment items found for house A1 month 2025-05, expected at most 1', '2025-05', 'Hay 2 pagos guardados para 2025-05; se esperaba uno como máximo.'],
      ['UNCONFIRMED_ROWS', '3 imported rows could not be confirmed in the post-import read-back', undefined, 'No se pudo confirmar que se guardaran 3 filas importadas; revise la lista de pagos antes de importar de nuevo.'],
      ['SOMETHING_NEW', 'an english message', undefined, 'Los datos guardados no coinciden con el archivo en un punto que no se pudo describir.'],
    ];
    for (const [code, message, month, spanish] of cases) {
      const text = verificationText({ severity: 'WARNING', code, message, month }, v);
      expect(text.replace(/\u00a0/g, ' ').replace(/\$\s/, '$')).toBe(spanish.replace(/\$\s/, '$'));
    }
  });

  it('writes the CSV report of the rows with errors or details', () => {
    const csv = importReportCsv([
      {
        index: 4,
        houseId: 'A1',
        residentName: 'Ana "La Jefa"',
        phone: '60000000',
        email: 'a@b.c',
        error: 'batch write failed',
        errorNote: { code: 'WRITE_FAILED' },
      },
      { index: 5, houseId: '2' },
      { index: 6, houseId: '3', residentName: 'Beto', notes: [{ code: 'AMOUNT_AMBIGUOUS', cell: 'H7', value: '1,250' }] },
      { index: 8, houseId: '4', residentName: 'Eva', notes: [{ code: 'EMAIL_CLEARED', cell: 'E8', value: 'eva"@' }] },
    ]);
    expect(csv).toBe(
      '\uFEFF"Fila","Casa","Residente","Celular","Correo","Estado","Detalle"\r\n' +
        '"4","A1","Ana ""La Jefa""","60000000","a@b.c","ERROR","Error al guardar los datos; la fila no se importó. Intente nuevamente."\r\n' +
        '"6","3","Beto","","","ADVERTENCIA","El monto puede leerse de dos maneras (coma de miles o coma decimal); ese pago no se importa (celda H7: «1,250»). Escríbalo con dos decimales."\r\n' +
        '"8","4","Eva","","","ADVERTENCIA","El correo electrónico tiene un formato inválido; la fila se importa sin correo (celda E8: «eva""@»)."',
    );
    expect(importReportName(new Date('2025-06-30T23:30:00Z'))).toBe('reporte_importacion_2025-06-30.csv');
  });

  it('reports the rows not known to be stored as such, and what a failed row did not store', () => {
    const csv = importReportCsv([
      {
        index: 4,
        houseId: 'A1',
        error: 'batch write failed',
        errorNote: { code: 'WRITE_FAILED' },
        notes: [
          { code: 'PAYMENT_NOT_STORED', month: '2025-06' },
          { code: 'PAYMENT_UNCONFIRMED', month: '2025-07' },
        ],
      },
      { index: 6, houseId: 'A2', status: 'unconfirmed', notes: [{ code: 'PAYMENT_UNCONFIRMED', month: '2025-05' }] },
      { index: 8, houseId: 'A3', status: 'unconfirmed' },
    ]);
    expect(csv.split('\r\n').slice(1)).toEqual([
      '"4","A1","","","","ERROR","Error al guardar los datos; la fila no se importó. Intente nuevamente. | Pago de junio de 2025 no guardado. | Pago de julio de 2025 sin confirmar: no se sabe si se guardó."',
      '"6","A2","","","","SIN CONFIRMAR","Pago de mayo de 2025 sin confirmar: no se sabe si se guardó."',
      '"8","A3","","","","SIN CONFIRMAR",""',
    ]);
  });

  it.each([
    ['=HYPERLINK("http://evil.example","x")', '"\'=HYPERLINK(""http://evil.example"",""x"")"'],
    ["+cmd|' /C calc'!A0", '"\'+cmd|\' /C calc\'!A0"'],
    ['-2+3', '"\'-2+3"'],
    ['@SUM(1+1)', '"\'@SUM(1+1)"'],
    ['\t=1+1', '"\'\t=1+1"'],
    ['\r=1+1', '"\'\r=1+1"'],
    ['Ana = Beto', '"Ana = Beto"'],
    ['A-1', '"A-1"'],
    ["'ya citado", '"\'ya citado"'],
    ['', '""'],
  ])('writes the field %j of the report as text: %s', (value, field) => {
    const csv = importReportCsv([
      {
        index: 7,
        houseId: value,
        residentName: value,
        phone: value,
        email: value,
        error: 'batch write failed',
        errorNote: { code: 'WRITE_FAILED' },
      },
    ]);
    const row = csv.split('\r\n')[1];
    expect(row).toBe(`"7",${field},${field},${field},${field},"ERROR","Error al guardar los datos; la fila no se importó. Intente nuevamente."`);
  });
});
