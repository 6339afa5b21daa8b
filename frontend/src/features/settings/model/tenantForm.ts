// The general settings' form: the community's name, the due day of the fees and the months
// without payment that make a house delinquent, as typed, and the request that saves them.

import type { TenantResponse, UpdateTenantRequest } from '../../../lib/calls/tenant';

export interface TenantFields {
  name: string;
  /** The due day as typed. */
  dueDay: string;
  /** The delinquency months as typed. */
  months: string;
}

/** The form filled from the community's settings (the defaults without them). */
export function tenantFields(tenant: TenantResponse | null): TenantFields {
  return {
    name: tenant?.name ?? '',
    dueDay: String(tenant?.dueDay ?? 5),
    months: String(tenant?.delinquencyMonths ?? 3),
  };
}

/** The save of the form over the settings last received. */
export function tenantUpdate(fields: TenantFields, loaded: TenantResponse | null): UpdateTenantRequest {
  return {
    name: fields.name,
    dueDay: Number(fields.dueDay),
    delinquencyMonths: Number(fields.months),
    // The form does not show the two texts: they go back as last received.
    reminderTemplate: loaded?.reminderTemplate ?? '',
    delinquencyTemplate: loaded?.delinquencyTemplate ?? '',
  };
}
