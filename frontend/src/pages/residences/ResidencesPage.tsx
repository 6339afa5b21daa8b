// The residences page: the houses of the active community with search and paging; an
// administrator creates, edits, deactivates and deletes them, a treasurer only sees them.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { AlertDialog } from 'radix-ui';
import { Plus } from 'lucide-react';
import { api } from '../../lib/api';
import { formatMoney } from '../../lib/format';
import { useAuthStore } from '../../stores/auth';
import { Badge } from '../../components/ui/badge';
import { Button, buttonClasses } from '../../components/ui/button';
import { Input } from '../../components/fields';
import { compareHouseIDs, type Residence } from '../../components/residence-filter';
import { ActionsCell, TextCell } from '../../components/table';
import { ResidenceFormDialog } from './ResidenceFormDialog';
import { toCents, type ResidenceFormValues } from './residenceForm';

export const PAGE_SIZE = 10;

/** One residence as ListResidences answers it. */
interface ResidenceRecord {
  houseId: string;
  ownerName: string;
  contactEmail: string;
  phone: string;
  monthlyFee: number;
  status: string;
  createdBy?: string;
}

function fromRecord(r: ResidenceRecord): Residence {
  return {
    houseID: r.houseId,
    ownerName: r.ownerName,
    contactEmail: r.contactEmail ?? '',
    phone: r.phone ?? '',
    monthlyFee: (r.monthlyFee ?? 0) / 100,
    status: r.status,
    createdBy: r.createdBy ?? '',
  };
}

/** The table's search: the lower-cased, trimmed text within house or owner (accents count). */
export function searchTable(residences: Residence[], query: string): Residence[] {
  const q = query.trim().toLowerCase();
  const kept = q
    ? residences.filter((r) => r.houseID.toLowerCase().includes(q) || r.ownerName.toLowerCase().includes(q))
    : residences;
  return [...kept].sort((a, b) => compareHouseIDs(a.houseID, b.houseID));
}

type ActionKind = 'deactivate' | 'delete';

interface ActionDialogState {
  kind: ActionKind;
  open: boolean;
  processing: boolean;
  target: Residence | null;
}

const ACTION_TEXT: Record<
  ActionKind,
  { title: string; question: string; note: string; confirm: string; busy: string; failure: string }
> = {
  deactivate: {
    title: 'Dar de Baja',
    question: '¿Estás seguro de dar de baja la residencia',
    note: 'La residencia quedará marcada como inactiva.',
    confirm: 'Sí, dar de baja',
    busy: 'Dando de baja…',
    failure: 'No se pudo dar de baja la residencia.',
  },
  delete: {
    title: 'Eliminar Residencia',
    question: '¿Estás seguro de eliminar permanentemente la residencia',
    note: 'Esta acción eliminará la residencia de la base de datos de forma permanente. No se puede deshacer.',
    confirm: 'Sí, eliminar',
    busy: 'Eliminando…',
    failure: 'No se pudo eliminar la residencia.',
  },
};

function ResidenceActionDialog({
  state,
  onOpenChange,
  onConfirm,
}: {
  state: ActionDialogState;
  onOpenChange: (open: boolean) => void;
  onConfirm: () => void;
}) {
  const text = ACTION_TEXT[state.kind];
  return (
    <AlertDialog.Root open={state.open} onOpenChange={(next) => !state.processing && onOpenChange(next)}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <AlertDialog.Content className="fixed left-1/2 top-1/2 z-50 grid w-full max-w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 rounded-lg border border-border bg-background p-6 shadow-lg sm:max-w-lg">
          <div className="flex flex-col gap-2">
            <AlertDialog.Title className="text-lg font-semibold">{text.title}</AlertDialog.Title>
            <AlertDialog.Description className="text-sm text-muted-foreground">
              {text.question} <strong>{state.target?.houseID}</strong> de {state.target?.ownerName}?
            </AlertDialog.Description>
            <p className="text-sm text-muted-foreground">{text.note}</p>
          </div>
          <div className="flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">
            <button
              type="button"
              className={buttonClasses('outline')}
              disabled={state.processing}
              onClick={() => onOpenChange(false)}
            >
              Cancelar
            </button>
            <button
              type="button"
              className={buttonClasses('destructive')}
              disabled={state.processing}
              onClick={onConfirm}
            >
              {state.processing ? text.busy : text.confirm}
            </button>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

export function ResidencesPage() {
  const token = useAuthStore((s) => s.token);
  const isAdmin = useAuthStore((s) => s.profile?.role === 'admin');

  const [residences, setResidences] = useState<Residence[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);

  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Residence | null>(null);
  const [action, setAction] = useState<ActionDialogState>({
    kind: 'deactivate',
    open: false,
    processing: false,
    target: null,
  });

  const load = useCallback(async () => {
    if (!token) {
      setError('No hay sesión activa.');
      setLoading(false);
      return;
    }
    setLoading(true);
    setError('');
    try {
      const answer = (await api.ResidenceController.ListResidences({ token })) as { residences?: ResidenceRecord[] };
      setResidences((answer?.residences ?? []).map(fromRecord));
    } catch {
      setError('No se pudieron cargar las residencias.');
    } finally {
      setLoading(false);
    }
  }, [token]);

  useEffect(() => {
    void load();
  }, [load]);

  const matching = useMemo(() => searchTable(residences, search), [residences, search]);
  const pageCount = Math.max(1, Math.ceil(matching.length / PAGE_SIZE));
  const currentPage = Math.min(page, pageCount);
  const firstIndex = (currentPage - 1) * PAGE_SIZE;
  const shown = matching.slice(firstIndex, firstIndex + PAGE_SIZE);
  const searching = search.trim() !== '';

  const changeSearch = (value: string) => {
    setSearch(value);
    setPage(1);
  };

  const openCreate = () => {
    setEditing(null);
    setFormOpen(true);
  };
  const openEdit = (r: Residence) => {
    setEditing(r);
    setFormOpen(true);
  };

  const save = async (values: ResidenceFormValues, creating: boolean) => {
    const request = {
      token: token ?? '',
      houseId: creating ? values.houseID : (editing?.houseID ?? values.houseID),
      ownerName: values.ownerName,
      contactEmail: values.contactEmail,
      phone: values.phone,
      monthlyFee: toCents(values.monthlyFee),
    };
    if (creating) await api.ResidenceController.CreateResidence(request);
    else await api.ResidenceController.UpdateResidence(request);
    void load();
  };

  const openAction = (kind: ActionKind, target: Residence) =>
    setAction({ kind, open: true, processing: false, target });

  const confirmAction = async () => {
    const { kind, target } = action;
    if (!target || action.processing) return;
    setAction((a) => ({ ...a, processing: true }));
    try {
      const request = { token: token ?? '', houseId: target.houseID };
      if (kind === 'deactivate') await api.ResidenceController.DeactivateResidence(request);
      else await api.ResidenceController.DeleteResidence(request);
      setAction((a) => ({ ...a, open: false, processing: false }));
      void load();
    } catch {
      setAction((a) => ({ ...a, open: false, processing: false }));
      setError(ACTION_TEXT[kind].failure);
    }
  };

  let description: string;
  if (loading) description = 'Cargando residencias…';
  else if (searching) description = `Mostrando ${matching.length} de ${residences.length} residencias`;
  else description = `${residences.length} residencias registradas`;

  return (
    <div className="space-y-6">
      <div className="flex flex-wrap items-center justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">Residencias</h1>
          <p className="text-sm text-muted-foreground">Gestión de casas y propietarios</p>
        </div>
        {isAdmin && (
          <Button onClick={openCreate}>
            <Plus aria-hidden="true" />
            Nueva Residencia
          </Button>
        )}
      </div>

      <section aria-labelledby="residences-list-title" className="rounded-xl border border-border bg-card shadow-sm">
        <div className="flex flex-col gap-4 p-6">
          <div>
            <h2 id="residences-list-title" className="font-semibold leading-none">
              Listado de Residencias
            </h2>
            <p className="mt-1.5 text-sm text-muted-foreground" data-testid="residences-summary">
              {description}
            </p>
          </div>

          {!loading && !error && residences.length > 0 && (
            <div className="flex items-center gap-2">
              <Input
                type="search"
                aria-label="Buscar por casa o propietario"
                placeholder="Buscar por casa o propietario..."
                value={search}
                onChange={(e) => changeSearch(e.target.value)}
                className="max-w-sm"
              />
              {search && (
                <Button variant="outline" onClick={() => changeSearch('')}>
                  Limpiar
                </Button>
              )}
            </div>
          )}

          {loading ? (
            <div className="space-y-2" aria-hidden="true" data-testid="residences-loading">
              {[0, 1, 2, 3].map((i) => (
                <div key={i} className="h-10 animate-pulse rounded-md bg-muted" />
              ))}
            </div>
          ) : error ? (
            <div className="flex flex-col items-start gap-3">
              <p role="alert" className="text-sm text-destructive">
                {error}
              </p>
              <Button variant="outline" onClick={() => void load()}>
                Reintentar
              </Button>
            </div>
          ) : residences.length === 0 ? (
            <p className="text-sm text-muted-foreground">No hay residencias registradas.</p>
          ) : (
            <>
              <div className="overflow-x-auto">
                <table className="w-full caption-bottom text-sm">
                  <thead className="[&_tr]:border-b">
                    <tr className="border-border text-left text-muted-foreground">
                      <th className="h-10 px-2 font-medium">Casa</th>
                      <th className="h-10 px-2 font-medium">Propietario</th>
                      <th className="h-10 px-2 font-medium">Email</th>
                      <th className="h-10 px-2 font-medium">Celular</th>
                      <th className="h-10 px-2 font-medium">Cuota Mensual</th>
                      <th className="h-10 px-2 font-medium">Estado</th>
                      <th className="h-10 px-2 font-medium">Creado por</th>
                      {isAdmin && <th className="h-10 px-2 text-right font-medium">Acciones</th>}
                    </tr>
                  </thead>
                  <tbody>
                    {shown.length === 0 ? (
                      <tr>
                        <td colSpan={isAdmin ? 8 : 7} className="p-4 text-center text-muted-foreground">
                          No se encontraron residencias que coincidan con la búsqueda.
                        </td>
                      </tr>
                    ) : (
                      shown.map((r) => (
                        <tr key={r.houseID} className="border-b border-border last:border-0">
                          <TextCell className="p-2 font-medium" text={r.houseID} />
                          <TextCell className="p-2" text={r.ownerName} />
                          <TextCell className="p-2" text={r.contactEmail} />
                          <td className="whitespace-nowrap p-2">{r.phone || '-'}</td>
                          <td className="whitespace-nowrap p-2">{formatMoney(r.monthlyFee)}</td>
                          <td className="p-2">
                            <Badge variant={r.status === 'inactive' ? 'destructive' : 'default'}>
                              {r.status}
                            </Badge>
                          </td>
                          <TextCell className="p-2" text={r.createdBy || '—'} />
                          {isAdmin && (
                            <ActionsCell className="p-2">
                              <Button variant="outline" size="sm" onClick={() => openEdit(r)}>
                                Editar
                              </Button>
                              {r.status === 'active' ? (
                                <Button variant="outline" size="sm" onClick={() => openAction('deactivate', r)}>
                                  Dar de Baja
                                </Button>
                              ) : (
                                <Button variant="destructive" size="sm" onClick={() => openAction('delete', r)}>
                                  Eliminar
                                </Button>
                              )}
                            </ActionsCell>
                          )}
                        </tr>
                      ))
                    )}
                  </tbody>
                </table>
              </div>
              {matching.length > 0 && (
                <div className="flex flex-wrap items-center justify-between gap-2 text-sm text-muted-foreground">
                  <span data-testid="residences-range">
                    Mostrando {firstIndex + 1} a {Math.min(firstIndex + PAGE_SIZE, matching.length)} de{' '}
                    {matching.length} residencias
                  </span>
                  <div className="flex items-center gap-2">
                    <Button
                      variant="outline"
                      size="sm"
                      disabled={currentPage <= 1}
                      onClick={() => setPage(currentPage - 1)}
                    >
                      Anterior
                    </Button>
                    <span>
                      Página {currentPage} de {pageCount}
                    </span>
                    <Button
                      variant="outline"
                      size="sm"
                      disabled={currentPage >= pageCount}
                      onClick={() => setPage(currentPage + 1)}
                    >
                      Siguiente
                    </Button>
                  </div>
                </div>
              )}
            </>
          )}
        </div>
      </section>

      {isAdmin && (
        <ResidenceFormDialog open={formOpen} residence={editing} onOpenChange={setFormOpen} onSave={save} />
      )}
      {isAdmin && (
        <ResidenceActionDialog
          state={action}
          onOpenChange={(open) => setAction((a) => ({ ...a, open }))}
          onConfirm={() => void confirmAction()}
        />
      )}
    </div>
  );
}

export default ResidencesPage;
