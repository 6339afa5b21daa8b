// The registration dialog's use of the bridge: each kind of registration call goes to its
// bound method. A call that starts a background run answers the run's identifier, which
// is handed to the job guard here.

import { ChargeController } from '../../../lib/calls/charge';
import { PaymentController, type BulkPaymentResponse } from '../../../lib/calls/payment';
import { SettlementController } from '../../../lib/calls/settlement';
import { recordJob } from '../../../lib/jobGuard';
import type { RegistrationCall } from '../model/registration';

/** What a registration answered: done (with its notice), a month range's counts, or a run started. */
export type RegistrationAnswer =
  | { kind: 'done'; notice: string }
  | { kind: 'range'; answer: BulkPaymentResponse; fromMonth: string; toMonth: string }
  | { kind: 'started' };

export async function sendRegistration(call: RegistrationCall): Promise<RegistrationAnswer> {
  switch (call.kind) {
    case 'charge':
      await ChargeController.RegisterCharge(call.request);
      return { kind: 'done', notice: `Cargo registrado para ${call.request.houseId}.` };
    case 'payment':
      await PaymentController.RegisterPayment(call.request);
      return { kind: 'done', notice: `Pago de ${call.request.houseId} — ${call.request.monthPaid} registrado.` };
    case 'settle':
      await PaymentController.SettleMonth(call.request);
      return { kind: 'done', notice: `Mes ${call.request.monthPaid} de ${call.request.houseId} saldado.` };
    case 'range': {
      const answer = await PaymentController.RegisterExtraordinaryPayments(call.request);
      return { kind: 'range', answer, fromMonth: call.request.fromMonth, toMonth: call.request.toMonth };
    }
    case 'bulk-payments': {
      const { batchId } = await PaymentController.BulkRegisterPayments(call.request);
      recordJob(batchId);
      return { kind: 'started' };
    }
    case 'bulk-settle': {
      const { batchId } = await SettlementController.BulkSettle(call.request);
      recordJob(batchId);
      return { kind: 'started' };
    }
  }
}

/** True for the calls that start a background run (their refusal is also a notice). */
export function startsRun(call: RegistrationCall): boolean {
  return call.kind === 'bulk-payments' || call.kind === 'bulk-settle';
}
