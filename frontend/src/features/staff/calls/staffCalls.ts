// The staff page's use of the bridge: the members and the invitations of the active
// community, the changes to a member and the invitation of a new one.

import { InvitationController, type CreateInvitationAnswer } from '../../../lib/calls/invitation';
import { StaffController, type StaffMember } from '../../../lib/calls/staff';
import type { Confirmation, InvitationFields } from '../model/staff';

export type { StaffMember } from '../../../lib/calls/staff';
export type { TenantInvitation } from '../../../lib/calls/invitation';

export const loadStaff = async (): Promise<StaffMember[]> => (await StaffController.ListStaff()).staff ?? [];

export const loadInvitations = async () => (await InvitationController.ListTenantInvitations()).invitations ?? [];

/** Carries out a confirmed change to a member. */
export async function applyConfirmation(kind: Confirmation, member: StaffMember): Promise<void> {
  const request = { email: member.email };
  if (kind === 'deactivate') await StaffController.DeactivateStaff(request);
  else if (kind === 'delete') await StaffController.DeleteStaff(request);
  else await StaffController.ResetStaffPassword(request);
}

export async function changeRole(email: string, role: string): Promise<void> {
  await StaffController.ChangeStaffRole({ email, newRole: role });
}

/** Sends the invitation under the dialog's submission key. */
export const sendInvitation = (fields: InvitationFields, submissionKey: string): Promise<CreateInvitationAnswer> =>
  InvitationController.CreateInvitation({ ...fields, submissionKey });

export async function revokeInvitation(email: string): Promise<void> {
  await InvitationController.RevokeInvitation({ email });
}
