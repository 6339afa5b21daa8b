// The settings page's use of the bridge: the active community's settings and their save,
// and the signed-in user's authenticator-app MFA.

import { AuthController } from '../../../lib/calls/auth';
import { TenantController, type TenantResponse, type UpdateTenantRequest } from '../../../lib/calls/tenant';

export type { TenantResponse } from '../../../lib/calls/tenant';

export const loadTenant = (): Promise<TenantResponse> => TenantController.GetTenant();

export const saveTenant = (request: UpdateTenantRequest): Promise<TenantResponse> => TenantController.UpdateTenant(request);

export const loadMfaEnabled = async (): Promise<boolean> => Boolean((await AuthController.GetMFAStatus())?.enabled);

/** Starts an enrolment: the secret the authenticator app is given. */
export const associateMfa = async (): Promise<string> => (await AuthController.AssociateMFA()).secretCode;

export async function verifyMfa(code: string): Promise<void> {
  await AuthController.VerifyMFA(code);
}

export async function disableMfa(): Promise<void> {
  await AuthController.DisableMFA();
}
