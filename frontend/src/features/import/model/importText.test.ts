import { describe, expect, it } from 'vitest';
import { importReportCsv, importReportName, issueText, translateMessage, translateMessages } from './importText';

describe('import texts', () => {
  it('translates the texts of the rows by the first matching pattern', () => {
    const cases: [string, string][] = [
      ['19000 more warnings not listed', '19000 advertencias más no se muestran en la lista.'],
      ['1 more warnings not listed', '1 advertencia más no se muestra en la lista.'],
      ['3 more errors not listed', '3 errores más no se muestran en la lista.'],
      ['1 more errors not listed', '1 error más no se muestra en la lista.'],
      ['missing house number', 'Falta el número de casa.'],
      ['MISSING OWNER NAME', 'Falta el nombre del propietario.'],
      ['columna 7: parse amount "abc": invalid number "abc" — pago omitido', 'No se pudo interpretar el monto "abc". Use formato numérico (ej: 150.00).'],
      ['unknown month column 4', 'Columna de mes desconocida (posición 4).'],
      ['no date found in reference', 'No se encontró una fecha válida en la referencia del pago.'],
      ['empty reference text', 'La referencia del pago está vacía.'],
      ['batch write failed', 'Error al guardar los datos. Intente nuevamente.'],
      ['residence: owner name cannot be empty', 'Error al crear la residencia: owner name cannot be empty'],
      ['resident: full name cannot be empty', 'Error al crear el residente: full name cannot be empty'],
      ['compound house ID: 12-3', 'Casa con ID compuesto "12-3" omitida (no soportado).'],
      ['columna 6: amount "120" is in the house row — pago omitido', 'Columna 6: amount "120" is in the house row — pago omitido.'],
      [
        'columna 6: amount "120.00" is in the house row and no amount row follows it — pago omitido',
        'Columna 6: el monto "120.00" está en la fila de la casa y no le sigue una fila de montos — pago omitido.',
      ],
      ['target year 2022 out of allowed range [2023, 2026]', 'target year 2022 out of allowed range [2023, 2026]'],
    ];
    for (const [text, spanish] of cases) expect(translateMessage(text)).toBe(spanish);
  });

  it('keeps each of several messages and joins them', () => {
    expect(translateMessages('')).toBe('');
    expect(translateMessages(undefined)).toBe('');
    const details =
      'pago de 2025-05 omitido: ya existe un pago para este mes (marque sobrescribir para reemplazarlo); ' +
      'pago de 2025-06 no se pudo sobrescribir: dynamodb: conflict: payment is confirmed or settled and cannot be overwritten';
    expect(translateMessages(details)).toBe(details.replace('; ', ' | '));
    expect(translateMessages('batch write failed; missing house number')).toBe(
      'Error al guardar los datos. Intente nuevamente. | Falta el número de casa.',
    );
  });

  it('names issue codes in Spanish, else their message, else the code', () => {
    expect(issueText('ALREADY_EXISTS', 'a payment for 2025-05 already exists')).toBe('Ya existe un pago registrado para esta casa y mes.');
    expect(issueText('MORE_ISSUES', '19000 more warnings not listed')).toBe(
      'Hay más observaciones de este tipo que no se muestran en la lista.',
    );
    expect(issueText('NEW_CODE', 'an english message')).toBe('an english message');
    expect(issueText('NEW_CODE')).toBe('NEW_CODE');
  });

  it('writes the CSV report of the rows with errors or details', () => {
    const csv = importReportCsv([
      { index: 4, houseId: 'A1', residentName: 'Ana "La Jefa"', phone: '60000000', email: 'a@b.c', error: 'batch write failed' },
      { index: 5, houseId: '2' },
      { index: 6, houseId: '3', residentName: 'Beto', details: 'compound house ID: 9-1' },
    ]);
    expect(csv).toBe(
      '\uFEFF"Fila","Casa","Residente","Celular","Correo","Estado","Detalle"\r\n' +
        '"4","A1","Ana ""La Jefa""","60000000","a@b.c","ERROR","Error al guardar los datos. Intente nuevamente."\r\n' +
        '"6","3","Beto","","","ADVERTENCIA","Casa con ID compuesto ""9-1"" omitida (no soportado)."',
    );
    expect(importReportName(new Date('2025-06-30T23:30:00Z'))).toBe('reporte_importacion_2025-06-30.csv');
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
      { index: 7, houseId: value, residentName: value, phone: value, email: value, error: 'batch write failed' },
    ]);
    const row = csv.split('\r\n')[1];
    expect(row).toBe(`"7",${field},${field},${field},${field},"ERROR","Error al guardar los datos. Intente nuevamente."`);
  });
});
