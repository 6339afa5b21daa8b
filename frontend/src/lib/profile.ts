// The signed-in member's profile and memberships, as AuthController.GetProfile answers them.

import type { StaffRole } from './roles';

/** One membership of the signed-in person. */
export interface CommunityResponse {
  tenantId: string;
  tenantName: string;
  role: StaffRole | string;
  status: string;
  isActive: boolean;
}

/** The signed-in member's profile. */
export interface StaffResponse {
  name: string;
  email: string;
  role: StaffRole | string;
  status: string;
  tenantName: string;
  communities?: CommunityResponse[];
  activeTenantId?: string;
}
