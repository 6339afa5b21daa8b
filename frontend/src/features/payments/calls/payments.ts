// What the payments page reads from the back end: the active residences in house order,
// the year's annual overview and one house's history of a year.

import { compareHouseIDs, residenceFromRecord, type AnnualOverview, type Residence } from '../../../components/residence-filter';
import { ChargeController } from '../../../lib/calls/charge';
import { PaymentController } from '../../../lib/calls/payment';
import { ResidenceController } from '../../../lib/calls/residence';
import { historyOfYear, type History } from '../model/history';
import { historyChargeFromRecord, historyPaymentFromRecord } from './records';

/** Performance mark of the overview's answer. */
export const OVERVIEW_ANSWER_MARK = 'payments:overview-answer';

export async function loadResidences(): Promise<Residence[]> {
  const answer = await ResidenceController.ListResidences();
  return (answer.residences ?? []).map(residenceFromRecord).sort((a, b) => compareHouseIDs(a.houseId, b.houseId));
}

export async function loadOverview(year: number): Promise<AnnualOverview> {
  const answer = await PaymentController.GetAnnualOverview({ year });
  performance.mark(OVERVIEW_ANSWER_MARK);
  return answer;
}

/** The year's payments (newest month first) and charges (as received) of one house. */
export async function loadHistory(houseId: string, year: number): Promise<History> {
  const [history, charges] = await Promise.all([
    PaymentController.GetPaymentHistory({ houseId }),
    ChargeController.ListCharges({ houseId }),
  ]);
  return historyOfYear(
    (history.payments ?? []).map(historyPaymentFromRecord),
    (charges.charges ?? []).map(historyChargeFromRecord),
    year,
  );
}

export async function revertCharge(chargeId: string): Promise<void> {
  await ChargeController.RevertCharge({ chargeId });
}
