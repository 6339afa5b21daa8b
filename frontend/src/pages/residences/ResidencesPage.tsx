// The residences page: the houses of the active community with search and paging; an
// administrator creates, edits, deactivates and deletes them, a treasurer only sees them.

import { useMemo, useState } from 'react';
import { Plus } from 'lucide-react';
import { Pager, pageCountOf } from '../../components/Pager';
import { compareHouseIDs, residenceFromRecord as fromRecord, type Residence } from '../../components/residence-filter';
import { listSummary, LoadError, SectionHeading } from '../../components/surfaces';
import { Button } from '../../components/ui/button';
import { ResidenceController } from '../../lib/calls/residence';
import { isOutcomeUnknown } from '../../lib/errorText';
import { useLoad } from '../../lib/useLoad';
import { useAuthStore } from '../../stores/auth';
import { ACTION_TEXT, ResidenceActionDialog, type ActionDialogState, type ActionKind } from './ResidenceActionDialog';
import { ResidenceFormDialog } from './ResidenceFormDialog';
import { ResidenceSearch, ResidencesTable } from './ResidencesTable';
import { feeCents, type ResidenceFormValues } from './residenceForm';

export const PAGE_SIZE = 10;

/** The table's search: the lower-cased, trimmed text within house or owner (accents count). */
export function searchTable(residences: Residence[], query: string): Residence[] {
  const q = query.trim().toLowerCase();
  const kept = q
    ? residences.filter((r) => r.houseId.toLowerCase().includes(q) || r.ownerName.toLowerCase().includes(q))
    : residences;
  return [...kept].sort((a, b) => compareHouseIDs(a.houseId, b.houseId));
}

function PageHeader({ isAdmin, onCreate }: { isAdmin: boolean; onCreate: () => void }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-4">
      <div>
        <h2 className="text-2xl font-semibold tracking-tight">Residencias</h2>
        <p className="text-sm text-muted-foreground">Gestión de casas y propietarios</p>
      </div>
      {isAdmin && (
        <Button onClick={onCreate}>
          <Plus aria-hidden="true" />
          Nueva Residencia
        </Button>
      )}
    </div>
  );
}

export function ResidencesPage() {
  const isAdmin = useAuthStore((s) => s.profile?.role === 'admin');

  const list = useLoad(
    async () => ((await ResidenceController.ListResidences()).residences ?? []).map(fromRecord),
    [],
    { failure: 'No se pudieron cargar las residencias.', initial: [] },
  );
  const { data: residences, loading, error } = list;
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);

  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Residence | null>(null);
  const [action, setAction] = useState<ActionDialogState>({ kind: 'deactivate', open: false, target: null });

  const matching = useMemo(() => searchTable(residences, search), [residences, search]);
  const pageCount = pageCountOf(matching.length, PAGE_SIZE);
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
      houseId: creating ? values.houseId : (editing?.houseId ?? values.houseId),
      ownerName: values.ownerName,
      contactEmail: values.contactEmail,
      phone: values.phone,
      monthlyFee: feeCents(values),
    };
    try {
      if (creating) await ResidenceController.CreateResidence(request);
      else await ResidenceController.UpdateResidence(request);
    } catch (failure) {
      // It may be stored: the list is read again while the form says so.
      if (isOutcomeUnknown(failure)) void list.reload();
      throw failure;
    }
    void list.reload();
  };

  const openAction = (kind: ActionKind, target: Residence) => setAction({ kind, open: true, target });

  // A refusal closes the dialog too and shows its message in the table's place.
  const confirmAction = async () => {
    const { kind, target } = action;
    if (!target) return;
    try {
      const request = { houseId: target.houseId };
      if (kind === 'deactivate') await ResidenceController.DeactivateResidence(request);
      else await ResidenceController.DeleteResidence(request);
      void list.reload();
    } catch {
      list.setError(ACTION_TEXT[kind].failure);
    }
  };

  const description = listSummary(
    loading,
    error,
    'Cargando residencias…',
    searching ? `Mostrando ${matching.length} de ${residences.length} residencias` : `${residences.length} residencias registradas`,
  );

  return (
    <div className="space-y-6">
      <PageHeader isAdmin={isAdmin} onCreate={openCreate} />

      <section aria-labelledby="residences-list-title" className="rounded-xl border border-border bg-card shadow-sm">
        <div className="flex flex-col gap-4 p-6">
          <div>
            <SectionHeading
              id="residences-list-title"
              title="Listado de Residencias"
              description={description}
              summaryTestId="residences-summary"
            />
          </div>

          {!loading && !error && residences.length > 0 && (
            <ResidenceSearch value={search} onChange={changeSearch} />
          )}

          {loading ? (
            <div className="space-y-2" aria-hidden="true" data-testid="residences-loading">
              {[0, 1, 2, 3].map((i) => (
                <div key={i} className="h-10 animate-pulse rounded-md bg-muted" />
              ))}
            </div>
          ) : error ? (
            <LoadError error={error} onRetry={() => void list.reload()} />
          ) : residences.length === 0 ? (
            <p className="text-sm text-muted-foreground">No hay residencias registradas.</p>
          ) : (
            <>
              <ResidencesTable rows={shown} isAdmin={isAdmin} onEdit={openEdit} onAction={openAction} />
              {matching.length > 0 && (
                <Pager
                  page={currentPage}
                  pageSize={PAGE_SIZE}
                  count={matching.length}
                  noun="residencias"
                  onPage={setPage}
                  testId="residences-range"
                />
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
          action={action}
          onOpenChange={(open) => setAction((a) => ({ ...a, open }))}
          onConfirm={confirmAction}
        />
      )}
    </div>
  );
}

export default ResidencesPage;
