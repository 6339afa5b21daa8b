// The yearly payment import: choose the workbook and the options, validate it (dry run),
// import it, then read the per-row result, the read-back verification and the CSV report.
// The page's state is one reducer (model/importForm.ts); this component runs the calls,
// `useWorkbookReader` the reading of the file.

import { useEffect, useMemo, useReducer, useRef } from 'react';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { Card, CardContent, CardHeader, ErrorBox } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';
import { onEvent } from '../../../lib/bridge';
import type { ImportProgressEvent } from '../../../lib/calls/paymentImport';
import { currentYear } from '../../../lib/today';
import { useAuthStore } from '../../../stores/auth';
import {
  importWorkbook,
  saveImportTemplate,
  toImportResultView,
  toValidationView,
  validateWorkbook,
} from '../calls/importCalls';
import {
  canImport,
  canValidate,
  feeIsValid,
  importReducer,
  importRequest,
  importYears,
  initialImportState,
  shownError,
  type ImportOptions,
} from '../model/importForm';
import { importRefusalText } from '../model/importRefusal';
import { ImportOptionsFields } from './ImportOptionsFields';
import { ImportProgress } from './ImportProgress';
import { ResultCard } from './ResultCard';
import { ValidationCard } from './ValidationCard';
import { useWorkbookReader } from './useWorkbookReader';
import { WorkbookDrop } from './WorkbookDrop';

/** A name for one import's progress events, unique to this run of the page. */
function newProgressId(): string {
  const random = globalThis.crypto?.randomUUID?.() ?? `${Date.now()}-${Math.random().toString(36).slice(2)}`;
  return `imp-${random}`.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 64);
}

export function ImportPage() {
  const token = useAuthStore((s) => s.token);
  const thisYear = currentYear();
  const [state, dispatch] = useReducer(importReducer, thisYear, initialImportState);
  const workbook = useWorkbookReader(dispatch);
  // The running import's progress events, under the name this page gave it.
  const progressId = useRef('');
  useEffect(() => {
    return onEvent('import:progress', (payload) => {
      const event = payload as ImportProgressEvent | null;
      if (!event || typeof event !== 'object' || !progressId.current || event.progressId !== progressId.current) return;
      dispatch({ type: 'importProgress', event });
    });
  }, []);

  const validate = async () => {
    if (!token || !state.content) return;
    if (!feeIsValid(state.options.fee)) {
      dispatch({ type: 'feeRefused' });
      return;
    }
    dispatch({ type: 'validating' });
    try {
      dispatch({ type: 'validated', answer: await validateWorkbook(importRequest(state)) });
    } catch (failure) {
      dispatch({ type: 'validationFailed', text: importRefusalText(failure, 'No se pudo validar el archivo.') });
    }
  };

  const runImport = async () => {
    if (!token || !state.content) return;
    dispatch({ type: 'importing' });
    const id = newProgressId();
    progressId.current = id;
    try {
      // Left: another community or session holds the window now (this page is no longer
      // its screen), and nothing of the answer is shown.
      const got = await importWorkbook({ ...importRequest(state), progressId: id }).answer;
      if (got.kind === 'answered') dispatch({ type: 'imported', answer: got.answer });
    } catch (failure) {
      dispatch({ type: 'importFailed', text: importRefusalText(failure, 'No se pudo importar el archivo.') });
    } finally {
      if (progressId.current === id) progressId.current = '';
    }
  };

  const startImport = () => {
    if (state.validation && state.validation.warnings.length > 0) {
      dispatch({ type: 'confirm', open: true });
    } else {
      void runImport();
    }
  };

  const validation = useMemo(() => (state.validation ? toValidationView(state.validation) : null), [state.validation]);
  const result = useMemo(() => (state.result ? toImportResultView(state.result) : null), [state.result]);
  const error = shownError(state);

  return (
    <div className="flex flex-col gap-6">
      <div>
        <h2 className="text-2xl font-semibold">Importar Pagos</h2>
        <p className="text-sm text-muted-foreground">Cargue el archivo Excel de la comisión para importar residentes y pagos.</p>
      </div>

      <Card>
        <CardHeader
          title="Archivo Excel"
          description={
            <>
              Seleccione la{' '}
              <button type="button" className="font-medium text-primary underline" onClick={() => void saveImportTemplate()}>
                plantilla de importación
              </button>{' '}
              e ingrese los datos de las residencias.
            </>
          }
        />
        <CardContent className="flex flex-col gap-5">
          <ImportOptionsFields
            options={state.options}
            years={importYears(thisYear)}
            onChange={(options: Partial<ImportOptions>) => dispatch({ type: 'option', options })}
          />
          <WorkbookDrop
            file={state.file}
            dragOver={state.dragOver}
            onDragOver={(over) => dispatch({ type: 'dragOver', over })}
            onChoose={workbook.choose}
            onClear={workbook.clear}
          />

          <div className="flex flex-wrap gap-2">
            <Button type="button" variant="outline" disabled={!canValidate(state)} onClick={() => void validate()}>
              {state.phase === 'validating' ? 'Validando…' : 'Validar'}
            </Button>
            <Button type="button" disabled={!canImport(state)} onClick={startImport}>
              {state.submitting ? 'Importando…' : 'Importar'}
            </Button>
          </div>

          {state.submitting && <ImportProgress value={state.progress} text={state.progressText} />}

          {error && <ErrorBox>{error}</ErrorBox>}
        </CardContent>
      </Card>

      {validation && state.phase === 'validated' && <ValidationCard view={validation} />}
      {result && <ResultCard view={result} />}

      <ConfirmDialog
        open={state.confirmOpen}
        onOpenChange={(open) => dispatch({ type: 'confirm', open })}
        title="Confirmar importación con advertencias"
        description="El archivo tiene advertencias que no bloquean la importación (por ejemplo datos de contacto faltantes o pagos que se sobrescribirán). ¿Desea continuar de todas formas?"
        confirmLabel="Importar de todas formas"
        onConfirm={() => {
          dispatch({ type: 'confirm', open: false });
          void runImport();
        }}
      />
    </div>
  );
}

export default ImportPage;
