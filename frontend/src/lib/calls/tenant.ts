// TenantController: the active community's settings.

import { boundObject } from './define';

export interface TenantResponse {
  tenantId: string;
  name: string;
  dueDay: number;
  delinquencyMonths: number;
  reminderTemplate: string;
  delinquencyTemplate: string;
}

export interface UpdateTenantRequest {
  name: string;
  dueDay: number;
  delinquencyMonths: number;
  reminderTemplate: string;
  delinquencyTemplate: string;
}

const bound = boundObject('TenantController');

export const TenantController = {
  GetTenant: bound.signedIn<void, TenantResponse>('GetTenant'),
  UpdateTenant: bound.signedIn<UpdateTenantRequest, TenantResponse>('UpdateTenant'),
};
