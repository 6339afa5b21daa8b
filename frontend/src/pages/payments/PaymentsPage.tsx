// The payments page: the year's payments of every active house ("General", a grid of houses
// by month with the collection figures) and the history and charges of one house
// ("Detallado"), with the registration dialog and the revert of a charge.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { Pager, pageCountOf } from '../../components/Pager';
import { ProgressBar } from '../../components/ProgressBar';
import { StatusBadge } from '../../components/StatusBadge';
import { YearSelector } from '../../components/YearSelector';
import { ResidenceFilterBar } from '../../components/residence-filter-bar';
import {
  compareHouseIDs,
  useResidenceFilter,
  type AnnualOverview,
  type Residence,
  type ResidenceAnnualStatus,
} from '../../components/residence-filter';
import { Card, CardContent, CardHeader, ErrorBox, Skeleton } from '../../components/surfaces';
import { ActionsCell, HeadCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../components/table';
import { Button } from '../../components/ui/button';
import { Tooltip } from '../../components/ui/tooltip';
import { ChargeController, type ChargeRecord } from '../../lib/calls/charge';
import { PaymentController, type PaymentRecord } from '../../lib/calls/payment';
import { ResidenceController, type ResidenceRecord } from '../../lib/calls/residence';
import { cn } from '../../lib/cn';
import { errorMessageOr } from '../../lib/errorText';
import { formatDate, formatMoney } from '../../lib/format';
import { SHORT_MONTHS } from '../../lib/months';
import { useLoad } from '../../lib/useLoad';
import { useReloadOnLedgerChange } from '../../stores/ledgerChanges';
import { AccountStatementStrip } from './AccountStatementStrip';
import { RegistrationDialog } from './RegistrationDialog';
import { cellState, gridRows, monthKeyOf, type CellState } from './grid';

export const GRID_PAGE_SIZE = 10;

const PAYMENT_COLUMNS = ['ID Pago', 'Monto', 'Mes', 'Fecha', 'Estado', 'Tipo', 'Motivo', 'Creado por'];
const CHARGE_COLUMNS = ['ID Cargo', 'Concepto', 'Monto', 'Fecha', 'Estado', 'Creado por', 'Acciones'];

/** Performance marks of the grid: the overview's answer and the grid painted with it. */
export const OVERVIEW_ANSWER_MARK = 'payments:overview-answer';
export const GRID_PAINTED_MARK = 'payments:grid-painted';

type View = 'overview' | 'detail';

export interface HistoryPayment {
  paymentID: string;
  houseID: string;
  amount: number;
  monthPaid: string;
  status: string;
  dateLogged: string;
  batchID: string;
  createdBy: string;
  description: string;
}

export interface HistoryCharge {
  chargeID: string;
  houseID: string;
  amount: number;
  concept: string;
  dateLogged: string;
  status: string;
  createdBy: string;
}

function fromResidence(r: ResidenceRecord): Residence {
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

function fromPayment(p: PaymentRecord): HistoryPayment {
  return {
    paymentID: p.paymentId,
    houseID: p.houseId,
    amount: (p.amountCents ?? 0) / 100,
    monthPaid: p.monthPaid,
    status: p.status,
    dateLogged: p.dateLogged,
    batchID: p.batchId ?? '',
    createdBy: p.createdBy ?? '',
    description: p.description ?? '',
  };
}

function fromCharge(c: ChargeRecord): HistoryCharge {
  return {
    chargeID: c.chargeId,
    houseID: c.houseId,
    amount: (c.amountCents ?? 0) / 100,
    concept: c.concept,
    dateLogged: c.dateLogged,
    status: c.status,
    createdBy: c.createdBy ?? '',
  };
}

/** The year's payments (newest month first) and charges (as received) of one house. */
export async function loadHistory(houseId: string, year: number) {
  const [history, charges] = await Promise.all([
    PaymentController.GetPaymentHistory({ houseId }),
    ChargeController.ListCharges({ houseId }),
  ]);
  const prefix = `${year}-`;
  return {
    payments: (history.payments ?? [])
      .map(fromPayment)
      .filter((p) => p.monthPaid.startsWith(prefix))
      .sort((a, b) => b.monthPaid.localeCompare(a.monthPaid)),
    charges: (charges.charges ?? []).map(fromCharge).filter((c) => c.dateLogged.startsWith(prefix)),
  };
}

const CELL_CLASSES: Record<CellState, string> = {
  Pagado: 'bg-primary',
  'Próximo mes': 'bg-muted',
  Moroso: 'bg-destructive',
};

function Figure({ title, value }: { title: string; value: string }) {
  return (
    <Card>
      <div className="p-5">
        <p className="text-sm text-muted-foreground">{title}</p>
        <p className="mt-1 text-2xl font-semibold tabular-nums" data-testid={`figure-${title}`}>
          {value}
        </p>
      </div>
    </Card>
  );
}

function Placeholders() {
  return (
    <div className="space-y-2">
      <Skeleton className="h-10 w-full" />
      <Skeleton className="h-10 w-full" />
    </div>
  );
}

interface GridProps {
  year: number;
  rows: ResidenceAnnualStatus[];
  page: number;
  onPage: (page: number) => void;
  onRow: (houseId: string) => void;
  onCell: (houseId: string, month: string) => void;
  onMonth: (month: string) => void;
}

function Grid({ year, rows, page, onPage, onRow, onCell, onMonth }: GridProps) {
  const now = new Date();
  const first = (page - 1) * GRID_PAGE_SIZE;
  const shown = rows.slice(first, first + GRID_PAGE_SIZE);
  return (
    <div className="space-y-3">
      <TableFrame label="Vista General">
          <thead>
            <tr className="border-b border-border text-left text-muted-foreground">
              <HeadCell className="sticky left-0 z-10 bg-card">Residencia</HeadCell>
              {SHORT_MONTHS.map((name, m) => (
                <th key={name} scope="col" className="whitespace-nowrap px-1 py-2 text-center font-medium">
                  <Tooltip label={`Filtrar por ${name}`} side="top">
                    <button type="button" className="hover:text-foreground" onClick={() => onMonth(monthKeyOf(year, m))}>
                      {name}
                    </button>
                  </Tooltip>
                </th>
              ))}
              <HeadCell>Avance</HeadCell>
            </tr>
          </thead>
          <tbody>
            {shown.length === 0 && (
              <tr>
                <td colSpan={14} className="py-6 text-center text-muted-foreground">
                  No se encontraron residencias que coincidan con la búsqueda.
                </td>
              </tr>
            )}
            {shown.map((r) => {
              const percent = r.totalMonths > 0 ? (r.totalPaid / r.totalMonths) * 100 : 0;
              return (
                <tr
                  key={r.houseId}
                  data-house={r.houseId}
                  className="cursor-pointer border-b border-border hover:bg-muted/40"
                  onClick={() => onRow(r.houseId)}
                >
                  <td className="sticky left-0 z-10 bg-card px-2 py-2">
                    <div className="whitespace-nowrap font-medium">{r.houseId}</div>
                    <div className="max-w-40 truncate text-xs text-muted-foreground" title={r.ownerName}>
                      {r.ownerName}
                    </div>
                  </td>
                  {SHORT_MONTHS.map((name, m) => {
                    const state = cellState(r, year, m, now);
                    return (
                      <td key={name} className="px-1 py-2 text-center">
                        <button
                          type="button"
                          title={state}
                          aria-label={state}
                          data-month={monthKeyOf(year, m)}
                          onClick={(event) => {
                            event.stopPropagation();
                            onCell(r.houseId, monthKeyOf(year, m));
                          }}
                          className={cn('inline-block size-5 rounded', CELL_CLASSES[state])}
                        />
                      </td>
                    );
                  })}
                  <td className="min-w-24 px-2 py-2">
                    <div className="whitespace-nowrap text-xs tabular-nums">
                      {r.totalPaid}/{r.totalMonths}
                    </div>
                    <ProgressBar value={percent} label={`Avance ${r.houseId}`} />
                  </td>
                </tr>
              );
            })}
          </tbody>
      </TableFrame>
      {rows.length > 0 && (
        <Pager page={page} pageSize={GRID_PAGE_SIZE} count={rows.length} noun="residencias" onPage={onPage} testId="grid-pager" />
      )}
    </div>
  );
}

function batchCell(batchID: string) {
  if (!batchID) return '—';
  if (batchID === 'PAGO-UNICO') {
    return (
      <Tooltip label="Pago individual" side="top">
        <span>Único</span>
      </Tooltip>
    );
  }
  return (
    <Tooltip label={`Pagos agrupados — ${batchID}`} side="top">
      <span className="block max-w-32 truncate">{batchID}</span>
    </Tooltip>
  );
}

export function PaymentsPage() {
  const [view, setView] = useState<View>('overview');
  const [year, setYear] = useState(() => new Date().getFullYear());
  const [selectedHouse, setSelectedHouse] = useState('');
  const [houseFilter, setHouseFilter] = useState<string | null>(null);
  const [monthFilter, setMonthFilter] = useState<string | null>(null);
  const [page, setPage] = useState(1);
  const [revertTarget, setRevertTarget] = useState<HistoryCharge | null>(null);

  const residenceList = useLoad(
    async () =>
      ((await ResidenceController.ListResidences()).residences ?? [])
        .map(fromResidence)
        .sort((a, b) => compareHouseIDs(a.houseID, b.houseID)),
    [],
    {
      failure: (reason) => errorMessageOr(reason, 'No se pudieron cargar las residencias.'),
      initial: [] as Residence[],
      onData: (list) => setSelectedHouse((current) => current || (list[0]?.houseID ?? '')),
    },
  );
  const residences = residenceList.data;

  const overviewLoad = useLoad(
    async () => {
      const answer = await PaymentController.GetAnnualOverview({ year });
      performance.mark(OVERVIEW_ANSWER_MARK);
      return answer;
    },
    [year],
    { failure: (reason) => errorMessageOr(reason, 'No se pudo cargar la vista anual.'), initial: null as AnnualOverview | null },
  );
  const overview = overviewLoad.data;

  const filter = useResidenceFilter(residences, overview, year);

  // The house the detail view shows, and whose history it loads. With no house selected
  // (after "Detallado" or "Limpiar filtros") the view asks for one.
  const shownHouse = useMemo(() => {
    const list = filter.filteredResidences;
    if (!selectedHouse || list.some((r) => r.houseID === selectedHouse)) return selectedHouse;
    if (list.length > 0) return list[0].houseID;
    return selectedHouse;
  }, [filter.filteredResidences, selectedHouse]);

  const detailHouse = view === 'detail' ? shownHouse : '';
  const historyLoad = useLoad(
    async () => (detailHouse ? loadHistory(detailHouse, year) : { payments: [], charges: [] }),
    [detailHouse, year],
    {
      failure: (reason) => errorMessageOr(reason, 'No se pudieron cargar los pagos.'),
      initial: { payments: [] as HistoryPayment[], charges: [] as HistoryCharge[] },
    },
  );

  const rows = useMemo(
    () =>
      gridRows(overview?.residences ?? [], year, {
        searchQuery: filter.searchQuery,
        showDelinquentOnly: filter.showDelinquentOnly,
        delinquentMonth: filter.delinquentMonth,
      }),
    [overview, year, filter.searchQuery, filter.showDelinquentOnly, filter.delinquentMonth],
  );
  const currentPage = Math.min(page, pageCountOf(rows.length, GRID_PAGE_SIZE));

  // Marks the first paint of the grid after each overview answer.
  useEffect(() => {
    if (!overview || view !== 'overview') return;
    const frame = requestAnimationFrame(() => performance.mark(GRID_PAINTED_MARK));
    return () => cancelAnimationFrame(frame);
  }, [overview, view]);

  const reloadOverview = overviewLoad.reload;
  const reloadHistory = historyLoad.reload;
  const afterRegistration = useCallback(() => {
    void (view === 'overview' ? reloadOverview() : reloadHistory());
  }, [view, reloadOverview, reloadHistory]);

  // A bulk registration, a settlement or an import of this community that completes
  // changes the grid and the shown house's history: both are read again.
  useReloadOnLedgerChange(() => {
    void reloadOverview();
    if (view === 'detail') void reloadHistory();
  });

  const clearFilters = () => {
    setSelectedHouse('');
    setHouseFilter(null);
    setMonthFilter(null);
  };

  const goToDetail = (houseId: string, month: string | null) => {
    setView('detail');
    setSelectedHouse(houseId);
    setHouseFilter(houseId);
    setMonthFilter(month);
  };

  const showGeneral = () => {
    setView('overview');
    void reloadOverview();
  };
  const showDetail = () => {
    setView('detail');
    clearFilters();
  };

  const changeSearch = (query: string) => {
    filter.setSearchQuery(query);
    setPage(1);
  };

  const confirmRevert = async () => {
    if (!revertTarget) return;
    try {
      await ChargeController.RevertCharge({ chargeId: revertTarget.chargeID });
    } catch (failure) {
      toast.error(errorMessageOr(failure, 'No se pudo revertir el cargo.'));
      throw failure;
    }
    toast.success('Cargo revertido.');
    setRevertTarget(null);
    void reloadHistory();
  };

  const error = residenceList.error ?? (view === 'overview' ? overviewLoad.error : historyLoad.error);
  const searching = filter.searchQuery.trim() !== '';
  const monthIndex = new Date().getMonth();
  const overviewCount = overview?.residences?.length ?? 0;

  let gridDescription: string;
  if (overviewLoad.loading) gridDescription = 'Cargando vista anual…';
  else if (searching) gridDescription = `Mostrando ${rows.length} de ${overviewCount} residencias`;
  else gridDescription = `${overviewCount} residencias activas`;

  const detailList = useMemo(() => {
    const list = filter.filteredResidences;
    const shown = list.find((r) => r.houseID === shownHouse);
    const rest = list.filter((r) => r.houseID !== shownHouse).sort((a, b) => compareHouseIDs(a.houseID, b.houseID));
    return shown ? [shown, ...rest] : rest;
  }, [filter.filteredResidences, shownHouse]);

  const historyTitle =
    houseFilter && houseFilter === shownHouse
      ? `Pagos de ${houseFilter}${monthFilter ? ` — ${monthFilter}` : ''}`
      : shownHouse
        ? `Pagos registrados para ${shownHouse}`
        : 'Selecciona una residencia de la lista para ver sus pagos';

  const payments = historyLoad.data.payments.filter((p) => !monthFilter || p.monthPaid === monthFilter);
  const charges = historyLoad.data.charges;

  return (
    <div className="space-y-6">
      <div className="flex flex-wrap items-center justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">Pagos</h1>
          <p className="text-sm text-muted-foreground">Historial y registro de pagos</p>
        </div>
        <RegistrationDialog residences={residences} overview={overview} onSuccess={afterRegistration} />
      </div>

      <Card>
        <CardContent className="space-y-4 pt-6">
          <div className="flex flex-wrap items-end gap-6">
            <div className="flex flex-col gap-1.5">
              <span className="text-sm font-medium">Vista</span>
              <div role="group" aria-label="Vista" className="inline-flex gap-1">
                <Button variant={view === 'overview' ? 'default' : 'outline'} aria-pressed={view === 'overview'} onClick={showGeneral}>
                  General
                </Button>
                <Button variant={view === 'detail' ? 'default' : 'outline'} aria-pressed={view === 'detail'} onClick={showDetail}>
                  Detallado
                </Button>
              </div>
            </div>
            <div className="flex flex-col gap-1.5">
              <span className="text-sm font-medium">Año</span>
              <YearSelector value={year} onChange={setYear} />
            </div>
          </div>
          <ResidenceFilterBar
            searchQuery={filter.searchQuery}
            onSearchChange={changeSearch}
            showDelinquent={filter.showDelinquentOnly}
            onDelinquentChange={(on) => {
              filter.setShowDelinquentOnly(on);
              setPage(1);
            }}
            selectedMonth={filter.delinquentMonth}
            onMonthChange={(m) => {
              filter.setDelinquentMonth(m);
              setPage(1);
            }}
            disabledDelinquent={!overview}
            delinquentCounts={filter.delinquentCounts}
          />
        </CardContent>
      </Card>

      {view === 'overview' ? (
        <>
          {overview && (
            <div className="grid gap-4 sm:grid-cols-3">
              <Figure title="Cobranza Anual" value={`${(overview.collectionRate ?? 0).toFixed(1)}%`} />
              <Figure title="Residencias al Día" value={`${overview.fullyPaidCount ?? 0} / ${overview.totalResidences ?? 0}`} />
              <Figure
                title={`Morosos ${SHORT_MONTHS[monthIndex]}`}
                value={String(overview.monthlyDelinquency?.[monthIndex]?.delinquentCount ?? 0)}
              />
            </div>
          )}
          <Card>
            <CardHeader title={`Vista General ${year}`} description={<span data-testid="grid-summary">{gridDescription}</span>} />
            <CardContent>
              {overviewLoad.loading || residenceList.loading ? (
                <Placeholders />
              ) : error ? (
                <ErrorBox>{error}</ErrorBox>
              ) : overviewCount > 0 ? (
                <Grid
                  year={year}
                  rows={rows}
                  page={currentPage}
                  onPage={setPage}
                  onRow={(h) => goToDetail(h, null)}
                  onCell={(h, m) => goToDetail(h, m)}
                  onMonth={(m) => {
                    setView('detail');
                    setHouseFilter(selectedHouse || null);
                    setMonthFilter(m);
                  }}
                />
              ) : (
                <p className="py-6 text-center text-sm text-muted-foreground">No hay residencias activas.</p>
              )}
            </CardContent>
          </Card>
        </>
      ) : (
        <div className="grid grid-cols-1 gap-6 lg:grid-cols-[18rem_minmax(0,1fr)]">
          <Card>
            <CardHeader
              title="Residencias"
              description={searching ? `Filtradas: ${detailList.length}` : `Total: ${detailList.length}`}
            />
            <CardContent>
              {detailList.length === 0 ? (
                <p className="text-sm text-muted-foreground">No se encontraron casas.</p>
              ) : (
                <ul className="max-h-[32rem] space-y-1 overflow-y-auto" aria-label="Residencias">
                  {detailList.map((r) => (
                    <li key={r.houseID}>
                      <button
                        type="button"
                        aria-current={r.houseID === shownHouse ? 'true' : undefined}
                        onClick={() => {
                          setSelectedHouse(r.houseID);
                          setHouseFilter(r.houseID);
                        }}
                        className={cn(
                          'flex w-full flex-col rounded-md px-3 py-2 text-left text-sm hover:bg-muted',
                          r.houseID === shownHouse && 'bg-primary/10',
                        )}
                      >
                        <span className="font-medium">{r.houseID}</span>
                        <span className="text-xs text-muted-foreground">{r.ownerName}</span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </CardContent>
          </Card>

          <div className="min-w-0 space-y-6">
            <Card>
              <CardHeader
                title="Historial de Pagos"
                description={<span data-testid="history-title">{historyTitle}</span>}
                action={
                  houseFilter || monthFilter ? (
                    <Button variant="outline" size="sm" onClick={clearFilters}>
                      Limpiar filtros
                    </Button>
                  ) : undefined
                }
              />
              <CardContent className="space-y-6">
                {selectedHouse && (
                  <AccountStatementStrip
                    houseId={selectedHouse}
                    year={year}
                    contactEmail={residences.find((r) => r.houseID === selectedHouse)?.contactEmail ?? ''}
                  />
                )}
                {residenceList.loading || historyLoad.loading ? (
                  <Placeholders />
                ) : error ? (
                  <ErrorBox>{error}</ErrorBox>
                ) : !shownHouse ? (
                  <p className="py-6 text-center text-sm text-muted-foreground">Selecciona una residencia para comenzar.</p>
                ) : (
                  <>
                    {payments.length === 0 ? (
                      <p className="text-sm text-muted-foreground">No hay pagos registrados para {year}.</p>
                    ) : (
                      <TableFrame label="Pagos">
                          <thead>
                            <HeadRow titles={PAYMENT_COLUMNS} />
                          </thead>
                          <tbody>
                            {payments.map((p) => (
                              <tr key={p.paymentID} className="border-b border-border">
                                <OneLineCell className="px-2 py-2 font-mono text-xs">{p.paymentID}</OneLineCell>
                                <OneLineCell className="px-2 py-2 tabular-nums">{formatMoney(p.amount)}</OneLineCell>
                                <OneLineCell className="px-2 py-2">{p.monthPaid}</OneLineCell>
                                <OneLineCell className="px-2 py-2">{formatDate(p.dateLogged)}</OneLineCell>
                                <td className="px-2 py-2">
                                  <StatusBadge status={p.status} />
                                </td>
                                <OneLineCell className="px-2 py-2">{batchCell(p.batchID)}</OneLineCell>
                                <TextCell className="px-2 py-2" text={p.description || '—'} />
                                <TextCell className="px-2 py-2" text={p.createdBy || '—'} />
                              </tr>
                            ))}
                          </tbody>
                      </TableFrame>
                    )}
                  </>
                )}
              </CardContent>
            </Card>

            {view === 'detail' && !residenceList.loading && !error && (
              <Card>
                <CardHeader
                  title="Cargos y Multas"
                  action={
                    <RegistrationDialog
                      key={shownHouse}
                      residences={residences}
                      overview={overview}
                      initialRecordType="charge"
                      presetHouse={shownHouse || undefined}
                      onSuccess={reloadHistory}
                      trigger={
                        <Button variant="outline" size="sm" disabled={!shownHouse}>
                          Registrar Cargo
                        </Button>
                      }
                    />
                  }
                />
                <CardContent>
                  {!shownHouse ? null : charges.length === 0 ? (
                    <p className="text-sm text-muted-foreground">No hay cargos registrados para {year}.</p>
                  ) : (
                    <TableFrame label="Cargos">
                        <thead>
                          <HeadRow titles={CHARGE_COLUMNS} />
                        </thead>
                        <tbody>
                          {charges.map((c) => (
                            <tr key={c.chargeID} className="border-b border-border">
                              <OneLineCell className="px-2 py-2 font-mono text-xs">{c.chargeID}</OneLineCell>
                              <TextCell className="px-2 py-2" text={c.concept} />
                              <OneLineCell className="px-2 py-2 tabular-nums">{formatMoney(c.amount)}</OneLineCell>
                              <OneLineCell className="px-2 py-2">{formatDate(c.dateLogged)}</OneLineCell>
                              <td className="px-2 py-2">
                                <StatusBadge status={c.status} />
                              </td>
                              <TextCell className="px-2 py-2" text={c.createdBy || '—'} />
                              <ActionsCell className="px-2 py-2">
                                {c.status === 'confirmed' && (
                                  <Button variant="outline" size="sm" onClick={() => setRevertTarget(c)}>
                                    Revertir
                                  </Button>
                                )}
                              </ActionsCell>
                            </tr>
                          ))}
                        </tbody>
                    </TableFrame>
                  )}
                </CardContent>
              </Card>
            )}
          </div>
        </div>
      )}

      <ConfirmDialog
        title="Revertir cargo"
        description="¿Revertir este cargo? Esta acción no se puede deshacer."
        confirmLabel="Revertir"
        cancelLabel="Cancelar"
        destructive
        open={revertTarget !== null}
        onOpenChange={(open) => {
          if (!open) setRevertTarget(null);
        }}
        onConfirm={confirmRevert}
      />
    </div>
  );
}

export default PaymentsPage;
