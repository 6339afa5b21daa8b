// The payments page's reads: the houses, the year's overview and the history of the house
// the detail view shows, with the filter over the houses; and which failure the page shows.

import { useMemo } from 'react';
import { useResidenceFilter, type AnnualOverview, type Residence } from '../../../components/residence-filter';
import { errorMessageOr } from '../../../lib/errorText';
import { useLoad, type Loaded } from '../../../lib/useLoad';
import { loadHistory, loadOverview, loadResidences } from '../calls/payments';
import { EMPTY_HISTORY } from '../model/history';
import type { PaymentsView } from './ViewControls';

/** The house the detail view shows: the chosen one while the filter keeps it, else the first kept. */
function shownHouseOf(list: Residence[], selected: string): string {
  if (!selected || list.some((r) => r.houseId === selected)) return selected;
  return list.length > 0 ? list[0].houseId : selected;
}

export function usePaymentsLoads(
  year: number,
  view: PaymentsView,
  selectedHouse: string,
  setSelectedHouse: (change: (current: string) => string) => void,
) {
  const residenceList = useLoad(loadResidences, [], {
    failure: (reason) => errorMessageOr(reason, 'No se pudieron cargar las residencias.'),
    initial: [] as Residence[],
    onData: (list) => setSelectedHouse((current) => current || (list[0]?.houseId ?? '')),
  });
  const overviewLoad = useLoad(() => loadOverview(year), [year], {
    failure: (reason) => errorMessageOr(reason, 'No se pudo cargar la vista anual.'),
    initial: null as AnnualOverview | null,
  });
  const filter = useResidenceFilter(residenceList.data, overviewLoad.data, year);

  // With no house selected (after "Detallado" or "Limpiar filtros") the view asks for one.
  const shownHouse = useMemo(() => shownHouseOf(filter.filteredResidences, selectedHouse), [filter.filteredResidences, selectedHouse]);
  const detailHouse = view === 'detail' ? shownHouse : '';
  const historyLoad = useLoad(async () => (detailHouse ? loadHistory(detailHouse, year) : EMPTY_HISTORY), [detailHouse, year], {
    failure: (reason) => errorMessageOr(reason, 'No se pudieron cargar los pagos.'),
    initial: EMPTY_HISTORY,
  });

  return { residenceList, overviewLoad, historyLoad, filter, shownHouse };
}

type Failing = Pick<Loaded<unknown>, 'error' | 'reload'>;

/** The failure the view shows, and a "Reintentar" that reads again whatever failed. */
export function loadFailure(view: PaymentsView, ...loads: [Failing, Failing, Failing]) {
  const [residenceList, overviewLoad, historyLoad] = loads;
  const error = residenceList.error ?? (view === 'overview' ? overviewLoad.error : historyLoad.error);
  const retry = () => {
    for (const load of loads) if (load.error) void load.reload();
  };
  return { error, retry };
}
