// ResidenceController: the houses of the active community. Fees travel in cents.

import { boundObject, type SuccessAnswer } from './define';

/** One residence as the back end answers it. */
export interface ResidenceRecord {
  houseId: string;
  ownerName: string;
  contactEmail: string;
  phone: string;
  monthlyFee: number;
  status: string;
  /** Left out when unknown. */
  createdBy?: string;
}

export interface ResidenceRequest {
  houseId: string;
  ownerName: string;
  contactEmail: string;
  phone: string;
  monthlyFee: number;
}

export interface HouseRequest {
  houseId: string;
}

const bound = boundObject('ResidenceController');

export const ResidenceController = {
  ListResidences: bound.signedIn<void, { residences?: ResidenceRecord[] }>('ListResidences'),
  CreateResidence: bound.signedIn<ResidenceRequest, ResidenceRecord>('CreateResidence'),
  UpdateResidence: bound.signedIn<ResidenceRequest, Omit<ResidenceRecord, 'createdBy'>>('UpdateResidence'),
  DeactivateResidence: bound.signedIn<HouseRequest, SuccessAnswer>('DeactivateResidence'),
  DeleteResidence: bound.signedIn<HouseRequest, SuccessAnswer>('DeleteResidence'),
};
