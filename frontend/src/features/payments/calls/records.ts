// The payments feature's record → view mappers: one per record the page reads (residences
// come through the shared residenceFromRecord). Amounts stay in whole cents.

import type { ChargeRecord } from '../../../lib/calls/charge';
import type { PaymentRecord } from '../../../lib/calls/payment';
import type { HistoryCharge, HistoryPayment } from '../model/history';

export function historyPaymentFromRecord(p: PaymentRecord): HistoryPayment {
  return {
    paymentID: p.paymentId,
    houseId: p.houseId,
    amountCents: p.amountCents ?? 0,
    monthPaid: p.monthPaid,
    status: p.status,
    dateLogged: p.dateLogged,
    batchID: p.batchId ?? '',
    createdBy: p.createdBy ?? '',
    description: p.description ?? '',
  };
}

export function historyChargeFromRecord(c: ChargeRecord): HistoryCharge {
  return {
    chargeID: c.chargeId,
    houseId: c.houseId,
    amountCents: c.amountCents ?? 0,
    concept: c.concept,
    dateLogged: c.dateLogged,
    status: c.status,
    createdBy: c.createdBy ?? '',
  };
}
