// The registration dialog's use of the bridge: each kind of registration call goes to its
// bound method. Every call is followed (lib/followedJob.ts): its answer belongs to the
// community and session that made it, so one that arrives after a sign-out or a switch of
// community is "left" and tells nothing. A call that starts a background run answers the
// run's identifier, which its run store files under the session that started it.

import { ChargeController } from '../../../lib/calls/charge';
import { PaymentController, type BulkPaymentResponse } from '../../../lib/calls/payment';
import { SettlementController } from '../../../lib/calls/settlement';
import { followJob, type JobAnswer } from '../../../lib/followedJob';
import type { RegistrationCall } from '../model/registration';
import { useBulkPaymentStore } from '../stores/bulkPayment';
import { useSettlementStore } from '../stores/settlement';

/**
 * What a registration answered: done (with its notice), a month range's counts, a run
 * started, or left (the session or community that made it no longer holds the window).
 */
export type RegistrationAnswer =
  | { kind: 'done'; notice: string }
  | { kind: 'range'; answer: BulkPaymentResponse; fromMonth: string; toMonth: string }
  | { kind: 'started' }
  | { kind: 'left' };

async function followed<A>(call: () => Promise<A>, then: (answer: A) => RegistrationAnswer): Promise<RegistrationAnswer> {
  return shown(await followJob(call).answer, then);
}

function shown<A>(got: JobAnswer<A>, then: (answer: A) => RegistrationAnswer): RegistrationAnswer {
  return got.kind === 'left' ? { kind: 'left' } : then(got.answer);
}

export async function sendRegistration(call: RegistrationCall): Promise<RegistrationAnswer> {
  switch (call.kind) {
    case 'charge':
      return followed(
        () => ChargeController.RegisterCharge(call.request),
        () => ({ kind: 'done', notice: `Cargo registrado para ${call.request.houseId}.` }),
      );
    case 'payment':
      return followed(
        () => PaymentController.RegisterPayment(call.request),
        () => ({ kind: 'done', notice: `Pago de ${call.request.houseId} — ${call.request.monthPaid} registrado.` }),
      );
    case 'settle':
      return followed(
        () => PaymentController.SettleMonth(call.request),
        () => ({ kind: 'done', notice: `Mes ${call.request.monthPaid} de ${call.request.houseId} saldado.` }),
      );
    case 'range':
      return followed(
        () => PaymentController.RegisterExtraordinaryPayments(call.request),
        (answer) => ({ kind: 'range', answer, fromMonth: call.request.fromMonth, toMonth: call.request.toMonth }),
      );
    case 'bulk-payments': {
      const got = await useBulkPaymentStore.getState().follow(() => PaymentController.BulkRegisterPayments(call.request));
      return shown(got, () => ({ kind: 'started' }));
    }
    case 'bulk-settle': {
      const got = await useSettlementStore.getState().follow(() => SettlementController.BulkSettle(call.request));
      return shown(got, () => ({ kind: 'started' }));
    }
  }
}

/** True for the calls that start a background run (their refusal is also a notice). */
export function startsRun(call: RegistrationCall): boolean {
  return call.kind === 'bulk-payments' || call.kind === 'bulk-settle';
}
