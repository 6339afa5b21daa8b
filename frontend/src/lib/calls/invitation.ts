// InvitationController: the active community's invitations (administrators) and the
// signed-in member's own invitations from other communities.

import { boundObject, type SuccessAnswer } from './define';

/** An invitation of the active community. */
export interface TenantInvitation {
  email: string;
  name: string;
  role: string;
  status: string;
  invitedBy: string;
  expiresAt: string;
}

/** An invitation addressed to the signed-in member. */
export interface MyInvitation {
  tenantId: string;
  tenantName: string;
  role: string;
  status: string;
  invitedBy: string;
  expiresAt: string;
}

export interface CreateInvitationRequest {
  name: string;
  email: string;
  role: string;
  /** The invitation dialog's submission key (lib/submission.ts). */
  submissionKey?: string;
}

/** The stored invitation; `warning` says why its notice was not sent. */
export type CreateInvitationAnswer = TenantInvitation & { warning?: string };

const bound = boundObject('InvitationController');

export const InvitationController = {
  CreateInvitation: bound.signedIn<CreateInvitationRequest, CreateInvitationAnswer>('CreateInvitation'),
  ListTenantInvitations: bound.signedIn<void, { invitations?: TenantInvitation[] }>('ListTenantInvitations'),
  RevokeInvitation: bound.signedIn<{ email: string }, SuccessAnswer>('RevokeInvitation'),
  ListMyInvitations: bound.signedIn<void, { invitations?: MyInvitation[] }>('ListMyInvitations'),
  AcceptInvitation: bound.signedIn<{ tenantId: string }, SuccessAnswer>('AcceptInvitation'),
  DeclineInvitation: bound.signedIn<{ tenantId: string }, SuccessAnswer>('DeclineInvitation'),
};
