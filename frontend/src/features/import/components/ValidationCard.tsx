// The dry run's card: the preview's figures, the blocking errors and the warnings, and the
// houses without a way to reach them.

import { Card, CardContent, CardHeader } from '../../../components/surfaces';
import { formatMoney } from '../../../lib/format';
import type { IssueRow, ValidationView } from '../calls/importCalls';
import { RowTable, Tile } from './parts';

function IssueTable({ title, issues }: { title: string; issues: IssueRow[] }) {
  if (issues.length === 0) return null;
  return (
    <div className="flex flex-col gap-2">
      <h4 className="text-sm font-semibold">
        {title}
        {issues.length})
      </h4>
      <RowTable head={['Fila', 'Casa', 'Detalle']} oneLine={2} rows={issues.map((i) => [i.index, i.house, i.detail])} />
    </div>
  );
}

/** The preview is shown once the sheet was read: a sheet whose header is not the import's has none (year 0). */
export function ValidationCard({ view }: { view: ValidationView }) {
  const { preview, errors, warnings, incompleteHouses } = view;
  return (
    <Card>
      <CardHeader title="Resultado de la validación" description={view.description} />
      <CardContent className="flex flex-col gap-5">
        {view.targetYear > 0 && (
          <>
        <h4 className="text-sm font-semibold">Resumen de la importación — Año {view.targetYear}</h4>
        {preview.sheet && <p className="text-sm text-muted-foreground">Hoja leída: "{preview.sheet}"</p>}
        <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
          <Tile label="Filas válidas" value={`${preview.validRows} / ${preview.totalRows}`} />
          <Tile label="Filas con error" value={preview.errorRows} />
          <Tile label="Residencias a crear" value={preview.residencesToCreate} />
          <Tile label="Residencias a actualizar" value={preview.residencesToUpdate} />
          <Tile label="Residentes a crear" value={preview.residentsToCreate} />
          <Tile label="Pagos a crear" value={preview.paymentsToCreate} />
          <Tile label="Pagos a sobrescribir" value={preview.paymentsToOverwrite} />
          <Tile label="Pagos a omitir" value={preview.paymentsToSkip} />
          <Tile label="Monto total" value={formatMoney(preview.totalAmountCents / 100)} />
          {preview.incompleteHouseCount > 0 && (
            <Tile label="Casas con datos incompletos" value={preview.incompleteHouseCount} />
          )}
        </div>
          </>
        )}
        {errors.length === 0 && warnings.length === 0 ? (
          <p className="text-sm">No se encontraron errores ni advertencias en el archivo.</p>
        ) : (
          <>
            <IssueTable title="Errores que bloquean la importación (" issues={errors} />
            <IssueTable title="Advertencias (" issues={warnings} />
          </>
        )}
        {incompleteHouses.length > 0 && (
          <div className="flex flex-col gap-2">
            <h4 className="text-sm font-semibold">Casas con información incompleta ({incompleteHouses.length})</h4>
            <RowTable
              head={['Casa', 'Propietario', 'Falta', 'Impacto']}
              oneLine={1}
              rows={incompleteHouses.map((h) => [h.houseId, h.ownerName, h.missing, h.impact])}
            />
          </div>
        )}
      </CardContent>
    </Card>
  );
}
