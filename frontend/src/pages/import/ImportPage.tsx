// The yearly payment import: choose the workbook and the options, validate it (dry run),
// import it, then read the per-row result, the read-back verification and the CSV report.

import { useEffect, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { FileSpreadsheet, Upload, X } from 'lucide-react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { FormField } from '../../components/FormField';
import { Input } from '../../components/fields';
import { ProgressBar } from '../../components/ProgressBar';
import { Card, CardContent, CardHeader, ErrorBox } from '../../components/surfaces';
import { Button } from '../../components/ui/button';
import {
  PaymentImport,
  type ImportAnswer,
  type ImportRequest,
  type ValidateImportAnswer,
  type ValidationIssue,
} from '../../lib/calls/paymentImport';
import { cn } from '../../lib/cn';
import { base64Bytes, saveFile } from '../../lib/download';
import { formatMoney } from '../../lib/format';
import { SHORT_MONTHS } from '../../lib/months';
import { rejectionText } from '../../lib/signOut';
import { useAuthStore } from '../../stores/auth';
import { noteLedgerChanged } from '../../stores/ledgerChanges';
import { importReportCsv, importReportName, issueText, translateMessages } from './importText';

const MAX_FILE_BYTES = 10 * 1024 * 1024;
const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
const MISSING_FIELD: Record<string, string> = { email: 'Correo electrónico', phone: 'Teléfono' };

type Phase = 'idle' | 'validating' | 'validated' | 'error';

function dash(value: string | undefined): string {
  return value ? value : '—';
}

function Tile({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="rounded-lg border border-border p-3">
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="text-lg font-semibold">{value}</p>
    </div>
  );
}

function Table({ head, rows }: { head: string[]; rows: ReactNode[][] }) {
  return (
    <div className="overflow-x-auto rounded-md border border-border">
      <table className="w-full text-sm">
        <thead className="bg-muted/50 text-left">
          <tr>
            {head.map((h) => (
              <th key={h} className="px-3 py-2 font-medium">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((cells, i) => (
            <tr key={i} className="border-t border-border">
              {cells.map((c, j) => (
                <td key={j} className="px-3 py-2 align-top">
                  {c}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function IssueTable({ title, issues }: { title: string; issues: ValidationIssue[] }) {
  if (issues.length === 0) return null;
  return (
    <div className="flex flex-col gap-2">
      <h4 className="text-sm font-semibold">
        {title}
        {issues.length})
      </h4>
      <Table
        head={['Fila', 'Casa', 'Detalle']}
        rows={issues.map((i) => [i.index, dash(i.houseId), issueText(i.code, i.message)])}
      />
    </div>
  );
}

export function ImportPage() {
  const token = useAuthStore((s) => s.token);
  const currentYear = new Date().getFullYear();

  const [fee, setFee] = useState('');
  const [year, setYear] = useState(currentYear);
  const [splitMonth, setSplitMonth] = useState('1');
  const [overwrite, setOverwrite] = useState(false);
  const [dragOver, setDragOver] = useState(false);

  const [file, setFile] = useState<File | null>(null);
  const [content, setContent] = useState('');
  const [fileError, setFileError] = useState('');
  const [result, setResult] = useState<ImportAnswer | null>(null);

  const [phase, setPhase] = useState<Phase>('idle');
  const [validation, setValidation] = useState<ValidateImportAnswer | null>(null);
  const [validationError, setValidationError] = useState('');

  const [submitting, setSubmitting] = useState(false);
  const [progress, setProgress] = useState(0);
  const [confirmOpen, setConfirmOpen] = useState(false);

  const reader = useRef<FileReader | null>(null);
  const input = useRef<HTMLInputElement | null>(null);

  useEffect(() => () => reader.current?.abort(), []);

  const resetValidation = () => {
    setPhase('idle');
    setValidation(null);
    setValidationError('');
  };

  const chooseFile = (chosen: File | undefined) => {
    if (!chosen) return;
    setFileError('');
    setResult(null);
    resetValidation();
    if (!chosen.name.toLowerCase().endsWith('.xlsx')) {
      setFileError('Solo se permiten archivos con la extensión .xlsx');
      return;
    }
    if (chosen.size > MAX_FILE_BYTES) {
      setFileError('El tamaño del archivo supera el límite de 10MB');
      return;
    }
    reader.current?.abort();
    setFile(chosen);
    setContent('');
    const next = new FileReader();
    reader.current = next;
    next.onload = () => {
      if (reader.current === next) setContent(typeof next.result === 'string' ? next.result : '');
    };
    next.onerror = () => {
      if (reader.current === next) setFileError('Error al leer el archivo.');
    };
    next.readAsDataURL(chosen);
  };

  const clearFile = () => {
    reader.current?.abort();
    reader.current = null;
    setFile(null);
    setContent('');
    setFileError('');
    setResult(null);
    resetValidation();
    if (input.current) input.current.value = '';
  };

  const changed = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    resetValidation();
  };

  const request = (): ImportRequest => ({
    fileBase64: content,
    defaultMonthlyFeeCents: fee.trim() === '' ? 0 : Math.round(Number(fee) * 100),
    splitStartMonth: Number(splitMonth),
    targetYear: year,
    overwriteExisting: overwrite,
  });

  const validate = async () => {
    if (!token || !content) return;
    const amount = Number(fee);
    if (fee.trim() === '' || !Number.isFinite(amount) || amount <= 0) {
      setValidationError('Debe ingresar una cuota mensual válida.');
      setPhase('error');
      return;
    }
    setFileError('');
    setResult(null);
    setPhase('validating');
    try {
      const answer = await PaymentImport.ValidatePaymentsImport(request());
      setValidation(answer);
      setValidationError('');
      setPhase('validated');
    } catch (failure) {
      const text = rejectionText(failure);
      setValidationError(text ? translateMessages(text) : 'No se pudo validar el archivo.');
      setPhase('error');
    }
  };

  const runImport = async () => {
    if (!token || !content) return;
    setSubmitting(true);
    setProgress(10);
    setFileError('');
    setResult(null);
    const community = useAuthStore.getState().activeTenantId;
    try {
      const answer = await PaymentImport.ImportPayments(request());
      noteLedgerChanged(community);
      setProgress(100);
      setResult(answer);
      resetValidation();
    } catch (failure) {
      setProgress(0);
      const text = rejectionText(failure);
      setFileError(text ? translateMessages(text) : 'No se pudo importar el archivo.');
    } finally {
      setSubmitting(false);
    }
  };

  const startImport = () => {
    if (validation && validation.warnings.length > 0) {
      setConfirmOpen(true);
    } else {
      void runImport();
    }
  };

  const downloadTemplate = async () => {
    try {
      const answer = await PaymentImport.DownloadImportTemplate({});
      saveFile(base64Bytes(answer.fileBase64), answer.fileName || 'plantilla_importacion.xlsx', XLSX_TYPE);
    } catch {
      // The template download fails without a word.
    }
  };

  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    setDragOver(false);
    chooseFile(e.dataTransfer.files?.[0]);
  };

  const hasErrors = (validation?.errors.length ?? 0) > 0;
  const feeTyped = fee.trim() !== '';
  const canValidate = !!content && feeTyped && !submitting && phase !== 'validating';
  const canImport = phase === 'validated' && !!validation && !hasErrors && !!content && feeTyped && !submitting;
  const years = [currentYear - 2, currentYear - 1, currentYear, currentYear + 1];

  return (
    <div className="flex flex-col gap-6">
      <div>
        <h1 className="text-2xl font-semibold">Importar Pagos</h1>
        <p className="text-sm text-muted-foreground">Cargue el archivo Excel de la comisión para importar residentes y pagos.</p>
      </div>

      <Card>
        <CardHeader
          title="Archivo Excel"
          description={
            <>
              Seleccione la{' '}
              <button type="button" className="font-medium text-primary underline" onClick={() => void downloadTemplate()}>
                plantilla de importación
              </button>{' '}
              e ingrese los datos de las residencias.
            </>
          }
        />
        <CardContent className="flex flex-col gap-5">
          <FormField
            id="import-fee"
            label={
              <>
                Cuota mensual ($) <span className="text-destructive">*</span>
              </>
            }
            description="Esta cuota se aplicará a todos los residentes importados. Es obligatoria."
          >
            <Input
              type="number"
              min={0}
              step={0.01}
              placeholder="Ej: 120"
              required
              value={fee}
              onChange={(e) => changed(setFee)(e.target.value)}
            />
          </FormField>

          <FormField
            id="import-year"
            label="Año de los datos"
            description="Seleccione el año al que corresponden los pagos del archivo. Solo se permite importar hasta 2 años hacia atrás o 1 año hacia adelante."
          >
            <div className="flex flex-wrap gap-2" role="group" aria-label="Año de los datos">
              {years.map((y) => (
                <Button
                  key={y}
                  type="button"
                  size="sm"
                  variant={y === year ? 'default' : 'outline'}
                  aria-pressed={y === year}
                  onClick={() => changed(setYear)(y)}
                >
                  {y}
                </Button>
              ))}
            </div>
          </FormField>

          <div className="flex flex-col gap-2">
            <span className="text-sm font-medium">Distribuir pagos desde</span>
            <div className="flex flex-wrap gap-2" role="group" aria-label="Distribuir pagos desde">
              {SHORT_MONTHS.map((label, i) => {
                const value = String(i + 1);
                return (
                  <Button
                    key={label}
                    type="button"
                    size="sm"
                    variant={splitMonth === value ? 'default' : 'outline'}
                    aria-pressed={splitMonth === value}
                    onClick={() => changed(setSplitMonth)(value)}
                  >
                    {label}
                  </Button>
                );
              })}
            </div>
            <div className="rounded-md border border-border bg-muted/40 p-3 text-sm">
              <p className="font-medium">¿Cómo funciona la distribución automática?</p>
              <p className="text-muted-foreground">
                Si un pago registrado en una celda supera la cuota mensual, el sistema lo{' '}
                <strong>divide automáticamente</strong> en cuotas mensuales desde el mes seleccionado hacia adelante,
                saltando meses ya cubiertos.
              </p>
            </div>
          </div>

          <label className="flex items-start gap-2 text-sm">
            <input
              type="checkbox"
              className="mt-1"
              checked={overwrite}
              onChange={(e) => changed(setOverwrite)(e.target.checked)}
            />
            <span>
              <span className="font-medium">Sobrescribir pagos existentes</span>
              <span className="block text-muted-foreground">
                Si un pago ya está registrado para la misma casa y mes, se reemplazará con los datos del archivo. Los pagos
                ya <strong>confirmados</strong> o <strong>saldados</strong> nunca se sobrescriben, sin importar esta opción.
              </span>
            </span>
          </label>

          <div className="flex flex-col gap-2">
            <span className="text-sm font-medium">Archivo Excel</span>
            <div
              role="button"
              tabIndex={0}
              aria-label="Archivo Excel"
              className={cn(
                'flex cursor-pointer flex-col items-center gap-2 rounded-lg border-2 border-dashed p-6 text-center text-sm',
                dragOver ? 'border-primary bg-primary/5' : 'border-border',
              )}
              onClick={() => input.current?.click()}
              onKeyDown={(e) => {
                if (e.key === 'Enter' || e.key === ' ') input.current?.click();
              }}
              onDragOver={(e) => {
                e.preventDefault();
                setDragOver(true);
              }}
              onDragLeave={() => setDragOver(false)}
              onDrop={onDrop}
            >
              <Upload className="size-6 text-muted-foreground" aria-hidden />
              <p>{dragOver ? 'Suelta el archivo aquí' : 'Arrastra tu archivo Excel aquí o haz clic para buscar'}</p>
              <p className="text-xs text-muted-foreground">
                Solo archivos <code>.xlsx</code> de hasta 10MB
              </p>
              <input
                ref={input}
                type="file"
                accept=".xlsx"
                className="hidden"
                data-testid="import-file"
                onChange={(e) => chooseFile(e.target.files?.[0])}
              />
            </div>
            {file && (
              <div className="flex items-center gap-3 rounded-md border border-border p-3 text-sm">
                <FileSpreadsheet className="size-5 text-primary" aria-hidden />
                <span className="flex-1 truncate">{file.name}</span>
                <span className="text-muted-foreground">{(file.size / (1024 * 1024)).toFixed(2)} MB</span>
                <Button type="button" size="icon" variant="ghost" aria-label="Quitar archivo" onClick={clearFile}>
                  <X className="size-4" />
                </Button>
              </div>
            )}
          </div>

          <div className="flex flex-wrap gap-2">
            <Button type="button" variant="outline" disabled={!canValidate} onClick={() => void validate()}>
              {phase === 'validating' ? 'Validando…' : 'Validar'}
            </Button>
            <Button type="button" disabled={!canImport} onClick={startImport}>
              {submitting ? 'Importando…' : 'Importar'}
            </Button>
          </div>

          {submitting && (
            <div className="flex flex-col gap-2">
              <span className="text-sm font-medium">Progreso</span>
              <ProgressBar value={progress} label="Progreso" />
              <p className="text-xs text-muted-foreground">Procesando filas y guardando en el sistema…</p>
            </div>
          )}

          {(fileError || validationError) && <ErrorBox>{fileError || validationError}</ErrorBox>}
        </CardContent>
      </Card>

      {validation && phase === 'validated' && <ValidationCard validation={validation} />}
      {result && <ResultCard result={result} />}

      <ConfirmDialog
        open={confirmOpen}
        onOpenChange={setConfirmOpen}
        title="Confirmar importación con advertencias"
        description="El archivo tiene advertencias que no bloquean la importación (por ejemplo datos de contacto faltantes o pagos que se sobrescribirán). ¿Desea continuar de todas formas?"
        confirmLabel="Importar de todas formas"
        onConfirm={() => {
          setConfirmOpen(false);
          void runImport();
        }}
      />
    </div>
  );
}

function ValidationCard({ validation }: { validation: ValidateImportAnswer }) {
  const { errors, warnings, preview, incompleteHouses } = validation;
  const description =
    errors.length > 0
      ? 'Corrija los errores antes de poder importar.'
      : warnings.length > 0
        ? 'Revise las advertencias. Puede continuar con la importación previa confirmación.'
        : 'El archivo es válido. Puede continuar con la importación.';
  return (
    <Card>
      <CardHeader title="Resultado de la validación" description={description} />
      <CardContent className="flex flex-col gap-5">
        <h4 className="text-sm font-semibold">Resumen de la importación — Año {preview.targetYear}</h4>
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
            <Table
              head={['Casa', 'Propietario', 'Falta', 'Impacto']}
              rows={incompleteHouses.map((h) => [
                h.houseId,
                h.ownerName,
                h.missingFields.map((f) => MISSING_FIELD[f] ?? f).join(', '),
                h.impact,
              ])}
            />
          </div>
        )}
      </CardContent>
    </Card>
  );
}

function ResultCard({ result }: { result: ImportAnswer }) {
  const items = result.items ?? [];
  const failed = items.filter((i) => i.error);
  const noted = items.filter((i) => !i.error && i.details);
  const issues = result.verification?.issues ?? [];
  const critical = issues.filter((i) => i.severity === 'CRITICAL');
  const warning = issues.filter((i) => i.severity === 'WARNING');
  const line = (i: { message: string; houseId?: string }) => `${i.message}${i.houseId ? ` (Casa ${i.houseId})` : ''}`;

  return (
    <Card>
      <CardHeader
        title="Resultado de la Importación"
        description={
          <>
            {result.succeeded} de {result.total} filas importadas correctamente.
            {result.failed > 0 && <span className="text-destructive"> {result.failed} filas fallaron.</span>}
          </>
        }
        action={
          failed.length + noted.length > 0 ? (
            <Button
              type="button"
              variant="outline"
              size="sm"
              onClick={() => saveFile(importReportCsv(items), importReportName(), 'text/csv;charset=utf-8;')}
            >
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
          {(result.skipped ?? 0) > 0 && <Tile label="Omitidos" value={result.skipped} />}
          {result.createdBy && <Tile label="Registrado por" value={result.createdBy} />}
        </div>

        {result.verification &&
          (issues.length === 0 ? (
            <p className="rounded-md border border-emerald-300 bg-emerald-50 p-3 text-sm text-emerald-800">
              Verificación posterior a la importación: sin hallazgos. Los datos guardados coinciden con el archivo importado.
            </p>
          ) : (
            <>
              {critical.length > 0 && (
                <div className="rounded-md border border-destructive/30 bg-destructive/10 p-3 text-sm text-destructive" data-testid="verification-critical">
                  <p className="font-semibold">Hallazgos críticos de verificación ({critical.length})</p>
                  <p>Los datos guardados podrían no coincidir con el archivo importado. Revise manualmente antes de continuar.</p>
                  <ul className="list-disc pl-5">
                    {critical.map((i, k) => (
                      <li key={k}>{line(i)}</li>
                    ))}
                  </ul>
                </div>
              )}
              {warning.length > 0 && (
                <div className="rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-800" data-testid="verification-warning">
                  <p className="font-semibold">Advertencias de verificación ({warning.length})</p>
                  <ul className="list-disc pl-5">
                    {warning.map((i, k) => (
                      <li key={k}>{line(i)}</li>
                    ))}
                  </ul>
                </div>
              )}
            </>
          ))}

        {failed.length > 0 && (
          <div className="flex flex-col gap-2">
            <h4 className="text-sm font-semibold">Filas que fallaron la importación (No registradas)</h4>
            <Table
              head={['Fila', 'Casa', 'Residente', 'Celular', 'Correo', 'Detalle del Error']}
              rows={failed.map((i) => [
                i.index,
                dash(i.houseId),
                dash(i.residentName),
                dash(i.phone),
                dash(i.email),
                translateMessages(i.error),
              ])}
            />
          </div>
        )}
        {noted.length > 0 && (
          <div className="flex flex-col gap-2">
            <h4 className="text-sm font-semibold">Advertencias y novedades (Registros importados con omisiones)</h4>
            <Table
              head={['Fila', 'Casa', 'Residente', 'Novedad / Ajuste realizado']}
              rows={noted.map((i) => [i.index, dash(i.houseId), dash(i.residentName), translateMessages(i.details)])}
            />
          </div>
        )}
        {failed.length === 0 && noted.length === 0 && (
          <p className="text-sm">¡Éxito total! Todos los registros y sus pagos se importaron correctamente.</p>
        )}
      </CardContent>
    </Card>
  );
}

export default ImportPage;
