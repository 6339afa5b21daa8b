import { describe, expect, it } from 'vitest';
import { importReportCsv, importReportName, issueText, translateMessage, translateMessages, verificationText } from './importText';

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
      ['residence: owner name cannot be empty', 'Error al crear la residencia: falta el nombre del propietario.'],
      ['resident: full name cannot be empty', 'Error al crear el residente: falta el nombre del residente.'],
      ['residence: something new', 'Error al crear la residencia: los datos de la fila no son válidos.'],
      ['compound house ID: 12-3', 'Casa con ID compuesto "12-3" omitida (no soportado).'],
      ['columna 6: amount "120" is in the house row — pago omitido', 'Columna 6: la celda no se pudo leer — pago omitido.'],
      ['columna 9: no date found in reference "x" — pago omitido', 'No se encontró una fecha válida en la referencia del pago.'],
      ['columna 8: la fecha es inválida — pago omitido', 'Columna 8: la fecha es inválida — pago omitido.'],
      ['pago de 2025-05 omitido: el pago existente está settled y no puede sobrescribirse', 'pago de 2025-05 omitido: el pago existente está saldado y no puede sobrescribirse'],
      ['pago de 2025-05 omitido: el pago existente está confirmed y no puede sobrescribirse', 'pago de 2025-05 omitido: el pago existente está confirmado y no puede sobrescribirse'],
      // What the import clears, in Spanish (the detail of the row and of the CSV report).
      ['email: invalid email format — cleared', 'El correo electrónico tiene un formato inválido; se dejó en blanco.'],
      ['phone: phone number must have at least 7 digits — cleared', 'El número de teléfono tiene un formato inválido; se dejó en blanco.'],
      [
        'pago de 2025-06 no se pudo sobrescribir: dynamodb: conflict: payment is confirmed or settled and cannot be overwritten',
        'Pago de 2025-06 no se pudo sobrescribir: no se pudo guardar en el sistema.',
      ],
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
    const skipped = 'pago de 2025-05 omitido: ya existe un pago para este mes (marque sobrescribir para reemplazarlo)';
    const details = `${skipped}; email: invalid email format — cleared`;
    expect(translateMessages(details)).toBe(
      `${skipped} | ` +
        'El correo electrónico tiene un formato inválido; se dejó en blanco.',
    );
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
      ['SOMETHING_NEW', 'an english message', undefined, 'Los datos guardados no coinciden con el archivo en un punto que no se pudo describir.'],
    ];
    for (const [code, message, month, spanish] of cases) {
      const text = verificationText({ severity: 'WARNING', code, message, month }, v);
      expect(text.replace(/\u00a0/g, ' ').replace(/\$\s/, '$')).toBe(spanish.replace(/\$\s/, '$'));
    }
  });

  it('writes the CSV report of the rows with errors or details', () => {
    const csv = importReportCsv([
      { index: 4, houseId: 'A1', residentName: 'Ana "La Jefa"', phone: '60000000', email: 'a@b.c', error: 'batch write failed' },
      { index: 5, houseId: '2' },
      { index: 6, houseId: '3', residentName: 'Beto', details: 'compound house ID: 9-1' },
      { index: 8, houseId: '4', residentName: 'Eva', details: 'email: invalid email format — cleared' },
    ]);
    expect(csv).toBe(
      '\uFEFF"Fila","Casa","Residente","Celular","Correo","Estado","Detalle"\r\n' +
        '"4","A1","Ana ""La Jefa""","60000000","a@b.c","ERROR","Error al guardar los datos. Intente nuevamente."\r\n' +
        '"6","3","Beto","","","ADVERTENCIA","Casa con ID compuesto ""9-1"" omitida (no soportado)."\r\n' +
        '"8","4","Eva","","","ADVERTENCIA","El correo electrónico tiene un formato inválido; se dejó en blanco."',
    );
    expect(importReportName(new Date('2025-06-30T23:30:00Z'))).toBe('reporte_importacion_2025-06-30.csv');
  });

  it('reports the rows not known to be stored as such, and what a failed row did not store', () => {
    const csv = importReportCsv([
      { index: 4, houseId: 'A1', error: 'batch write failed', details: 'pago de 2025-06 no guardado; pago de 2025-07 sin confirmar' },
      { index: 6, houseId: 'A2', status: 'unconfirmed', details: 'pago de 2025-05 sin confirmar' },
      { index: 8, houseId: 'A3', status: 'unconfirmed' },
    ]);
    expect(csv.split('\r\n').slice(1)).toEqual([
      '"4","A1","","","","ERROR","Error al guardar los datos. Intente nuevamente. | pago de 2025-06 no guardado | pago de 2025-07 sin confirmar"',
      '"6","A2","","","","SIN CONFIRMAR","pago de 2025-05 sin confirmar"',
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
      { index: 7, houseId: value, residentName: value, phone: value, email: value, error: 'batch write failed' },
    ]);
    const row = csv.split('\r\n')[1];
    expect(row).toBe(`"7",${field},${field},${field},${field},"ERROR","Error al guardar los datos. Intente nuevamente."`);
  });
});
