// ChargeController: charges and fines of one house. Amounts travel in cents.

import { boundObject } from './define';

export interface ChargeRecord {
  chargeId: string;
  houseId: string;
  amountCents: number;
  concept: string;
  dateLogged: string;
  status: string;
  createdBy?: string;
}

export interface RegisterChargeRequest {
  houseId: string;
  amountCents: number;
  concept: string;
  dateLogged?: string;
  /** The registration dialog's submission key (lib/submission.ts). */
  submissionKey?: string;
}

const bound = boundObject('ChargeController');

export const ChargeController = {
  RegisterCharge: bound.signedIn<RegisterChargeRequest, ChargeRecord>('RegisterCharge'),
  ListCharges: bound.signedIn<{ houseId: string }, { houseId: string; charges?: ChargeRecord[] }>('ListCharges'),
  RevertCharge: bound.signedIn<{ chargeId: string }, { chargeId: string; status: string }>('RevertCharge'),
};
