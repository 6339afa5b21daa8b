// The payments page: the year's payments of every active house ("General", a grid of houses
// by month with the collection figures) and the history and charges of one house
// ("Detallado"), with the registration dialog and the revert of a charge.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { pageCountOf } from '../../../components/Pager';
import { ResidenceFilterBar, filterBarBinding } from '../../../components/residence-filter-bar';
import { compareHouseIDs, type Residence } from '../../../components/residence-filter';
import { currentYear } from '../../../lib/today';
import { useReloadOnLedgerChange } from '../../../stores/ledgerChanges';
import { gridRows } from '../model/grid';
import { historyTitle, paymentsOfMonth, type HistoryCharge } from '../model/history';
import { DetailSection } from './DetailSection';
import { OverviewSection } from './OverviewSection';
import { GRID_PAGE_SIZE } from './PaymentsGrid';
import { RegistrationDialog } from './RegistrationDialog';
import { RevertChargeDialog } from './RevertChargeDialog';
import { loadFailure, usePaymentsLoads } from './usePaymentsLoads';
import { ViewControls, type PaymentsView } from './ViewControls';

export { OVERVIEW_ANSWER_MARK } from '../calls/payments';
export { GRID_PAGE_SIZE } from './PaymentsGrid';

/** Performance mark of the grid painted with the overview's answer. */
export const GRID_PAINTED_MARK = 'payments:grid-painted';

/** The filtered houses with the shown one first, the rest in house order. */
function listedFirst(list: Residence[], shown: string): Residence[] {
  const first = list.find((r) => r.houseId === shown);
  const rest = list.filter((r) => r.houseId !== shown).sort((a, b) => compareHouseIDs(a.houseId, b.houseId));
  return first ? [first, ...rest] : rest;
}

export function PaymentsPage() {
  const [view, setView] = useState<PaymentsView>('overview');
  const [year, setYear] = useState(() => currentYear());
  const [selectedHouse, setSelectedHouse] = useState('');
  const [houseFilter, setHouseFilter] = useState<string | null>(null);
  const [monthFilter, setMonthFilter] = useState<string | null>(null);
  const [page, setPage] = useState(1);
  const [revertTarget, setRevertTarget] = useState<HistoryCharge | null>(null);

  const { residenceList, overviewLoad, historyLoad, filter, shownHouse } = usePaymentsLoads(
    year,
    view,
    selectedHouse,
    setSelectedHouse,
  );
  const residences = residenceList.data;
  const overview = overviewLoad.data;

  const { searchQuery, showDelinquentOnly, delinquentMonth } = filter;
  const rows = useMemo(
    () => gridRows(overview?.residences ?? [], year, { searchQuery, showDelinquentOnly, delinquentMonth }),
    [overview, year, searchQuery, showDelinquentOnly, delinquentMonth],
  );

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
  const withFirstPage = <T,>(change: (value: T) => void) => (value: T) => {
    change(value);
    setPage(1);
  };

  const { error, retry } = loadFailure(view, residenceList, overviewLoad, historyLoad);
  const searching = searchQuery.trim() !== '';

  return (
    <div className="space-y-6">
      <div className="flex flex-wrap items-center justify-between gap-4">
        <div>
          <h2 className="text-2xl font-semibold tracking-tight">Pagos</h2>
          <p className="text-sm text-muted-foreground">Historial y registro de pagos</p>
        </div>
        <RegistrationDialog residences={residences} overview={overview} onSuccess={afterRegistration} />
      </div>

      <ViewControls
        view={view}
        year={year}
        onYear={setYear}
        onGeneral={() => {
          setView('overview');
          void reloadOverview();
        }}
        onDetail={() => {
          setView('detail');
          clearFilters();
        }}
      >
        <ResidenceFilterBar {...filterBarBinding(filter, withFirstPage)} disabledDelinquent={!overview} />
      </ViewControls>

      {view === 'overview' ? (
        <OverviewSection
          overview={overview}
          year={year}
          rows={rows}
          page={Math.min(page, pageCountOf(rows.length, GRID_PAGE_SIZE))}
          onPage={setPage}
          overviewLoading={overviewLoad.loading}
          loading={overviewLoad.loading || residenceList.loading}
          error={error}
          onRetry={retry}
          searching={searching}
          onRow={(h) => goToDetail(h, null)}
          onCell={(h, m) => goToDetail(h, m)}
          onMonth={(m) => {
            setView('detail');
            setHouseFilter(selectedHouse || null);
            setMonthFilter(m);
          }}
        />
      ) : (
        <DetailSection
          year={year}
          residences={residences}
          listed={listedFirst(filter.filteredResidences, shownHouse)}
          overview={overview}
          selectedHouse={selectedHouse}
          shownHouse={shownHouse}
          searching={searching}
          title={historyTitle(houseFilter, monthFilter, shownHouse)}
          payments={paymentsOfMonth(historyLoad.data.payments, monthFilter)}
          charges={historyLoad.data.charges}
          residencesLoading={residenceList.loading}
          historyLoading={historyLoad.loading}
          error={error}
          residencesFailed={!!residenceList.error}
          onRetry={retry}
          filtered={!!(houseFilter || monthFilter)}
          onChoose={(houseId) => {
            setSelectedHouse(houseId);
            setHouseFilter(houseId);
          }}
          onClearFilters={clearFilters}
          onRevert={setRevertTarget}
          onChargeRegistered={reloadHistory}
        />
      )}

      <RevertChargeDialog
        target={revertTarget}
        onClose={() => setRevertTarget(null)}
        onReverted={() => void historyLoad.reload()}
      />
    </div>
  );
}

export default PaymentsPage;
