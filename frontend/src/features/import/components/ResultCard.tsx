// The import's card: the figures of what was written, the read-back verification, the rows
// that failed, the rows not known to be stored ("sin confirmar") and the rows imported with
// notes, and the CSV report of them all.

import { Card, CardContent, CardHeader } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';
import { saveFile } from '../../../lib/download';
import { formatMoney } from '../../../lib/format';
import type { ImportResultView } from '../calls/importCalls';
import { importReportCsv, importReportName } from '../model/importText';
import { RowTable, Tile } from './parts';

function Verification({ critical, warning }: { critical: string[]; warning: string[] }) {
  if (critical.length === 0 && warning.length === 0) {
    return (
      <p className="rounded-md border border-emerald-300 bg-emerald-50 p-3 text-sm text-emerald-800">
        Verificación posterior a la importación: sin hallazgos. Los datos guardados coinciden con el archivo importado.
      </p>
    );
  }
  return (
    <>
      {critical.length > 0 && (
        <div className="rounded-md border border-destructive/30 bg-destructive/10 p-3 text-sm text-destructive" data-testid="verification-critical">
          <p className="font-semibold">Hallazgos críticos de verificación ({critical.length})</p>
          <p>Los datos guardados podrían no coincidir con el archivo importado. Revise manualmente antes de continuar.</p>
          <ul className="list-disc pl-5">
            {critical.map((line, k) => (
              <li key={k}>{line}</li>
            ))}
          </ul>
        </div>
      )}
      {warning.length > 0 && (
        <div className="rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-800" data-testid="verification-warning">
          <p className="font-semibold">Advertencias de verificación ({warning.length})</p>
          <ul className="list-disc pl-5">
            {warning.map((line, k) => (
              <li key={k}>{line}</li>
            ))}
          </ul>
        </div>
      )}
    </>
  );
}

export function ResultCard({ view }: { view: ImportResultView }) {
  const { answer: result, failed, unconfirmed, noted } = view;
  const saveReport = () => saveFile(importReportCsv(result.items ?? []), importReportName(), 'text/csv;charset=utf-8;');

  return (
    <Card>
      <CardHeader
        title="Resultado de la Importación"
        description={
          <>
            {result.succeeded} de {result.total} filas importadas correctamente.
            {result.failed > 0 && <span className="text-destructive"> {result.failed} filas fallaron.</span>}
            {(result.unconfirmed ?? 0) > 0 && <span className="text-amber-700"> {result.unconfirmed} filas sin confirmar.</span>}
          </>
        }
        action={
          view.hasReport ? (
            <Button type="button" variant="outline" size="sm" onClick={saveReport}>
              Descargar Reporte (.csv)
            </Button>
          ) : undefined
        }
      />
      <CardContent className="flex flex-col gap-5">
        <div className="grid grid-cols-2 gap-3 md:grid-cols-3">
          {result.residenceCount !== undefined && <Tile label="Residencias importadas" value={result.residenceCount} />}
          {result.residentCount !== undefined && <Tile label="Residentes importados" value={result.residentCount} />}
          {result.paymentCount !== undefined && <Tile label="Pagos registrados" value={result.paymentCount} />}
          {result.totalAmountCents !== undefined && (
            <Tile label="Monto total importado" value={formatMoney(result.totalAmountCents / 100)} />
          )}
          {(result.unconfirmedPaymentCount ?? 0) > 0 && <Tile label="Pagos sin confirmar" value={result.unconfirmedPaymentCount} />}
          {(result.skipped ?? 0) > 0 && <Tile label="Omitidos" value={result.skipped} />}
          {result.createdBy && <Tile label="Registrado por" value={result.createdBy} />}
        </div>

        {view.verification && <Verification {...view.verification} />}

        {failed.length > 0 && (
          <div className="flex flex-col gap-2">
            <h4 className="text-sm font-semibold">Filas que fallaron la importación (No registradas)</h4>
            <RowTable
              head={['Fila', 'Casa', 'Residente', 'Celular', 'Correo', 'Detalle del Error']}
              oneLine={2}
              rows={failed.map((i) => [i.index, i.house, i.resident, i.phone, i.email, i.detail])}
            />
          </div>
        )}
        {unconfirmed.length > 0 && (
          <div className="flex flex-col gap-2">
            <h4 className="text-sm font-semibold">Filas sin confirmar (no se pudo saber si quedaron guardadas)</h4>
            <RowTable
              head={['Fila', 'Casa', 'Residente', 'Detalle']}
              oneLine={2}
              rows={unconfirmed.map((i) => [i.index, i.house, i.resident, i.detail])}
            />
          </div>
        )}
        {noted.length > 0 && (
          <div className="flex flex-col gap-2">
            <h4 className="text-sm font-semibold">Advertencias y novedades (Registros importados con omisiones)</h4>
            <RowTable
              head={['Fila', 'Casa', 'Residente', 'Novedad / Ajuste realizado']}
              oneLine={2}
              rows={noted.map((i) => [i.index, i.house, i.resident, i.detail])}
            />
          </div>
        )}
        {!view.hasReport && <p className="text-sm">¡Éxito total! Todos los registros y sus pagos se importaron correctamente.</p>}
      </CardContent>
    </Card>
  );
}
