// The staff page's rules: the role as the members table writes it, the three changes an
// administrator confirms and how each failure is worded, the invitation form and what a
// failed invitation says, and which invitations the page lists.

import type { StaffMember } from '../../../lib/calls/staff';
import type { TenantInvitation } from '../../../lib/calls/invitation';
import { errorMessageOr, isOutcomeUnknown, outcomeUnknownText, userTextOr } from '../../../lib/errorText';

/** The role a new invitation or an unset choice takes. */
export const DEFAULT_ROLE = 'treasurer';

/** The stored role value with its first letter in capitals. */
export function capitalized(text: string): string {
  return text ? text[0].toUpperCase() + text.slice(1) : text;
}

/** The changes to a member that the administrator confirms first. */
export type Confirmation = 'deactivate' | 'reset' | 'delete';

/** A confirmation asked about one member. */
export interface ConfirmationTarget {
  kind: Confirmation;
  member: StaffMember;
}

export const PASSWORD_RESET_DONE = 'Contraseña restablecida. Se ha enviado un correo con la nueva contraseña temporal.';

const CONFIRMATION_FAILED: Record<Confirmation, string> = {
  deactivate: 'No se pudo dar de baja el miembro del staff.',
  delete: 'No se pudo eliminar el miembro del staff.',
  reset: 'No se pudo restablecer la contraseña.',
};

/**
 * What a failed confirmation says: the interface's own message or the fixed text; a reset
 * whose e-mail was not sent says so in the back end's sentence (and that it can be repeated).
 */
export function confirmationFailureText(kind: Confirmation, failure: unknown): string {
  const fallback = CONFIRMATION_FAILED[kind];
  return kind === 'reset' ? userTextOr(failure, fallback) : errorMessageOr(failure, fallback);
}

export const ROLE_CHANGE_FAILED = 'No se pudo cambiar el rol.';

/** The fields of the invitation dialog. */
export interface InvitationFields {
  name: string;
  email: string;
  role: string;
}

export const NEW_INVITATION: InvitationFields = { name: '', email: '', role: DEFAULT_ROLE };

export const INVITATION_UNCONFIRMED =
  'No se pudo confirmar si se guardó la invitación. Revise la lista de invitaciones antes de intentarlo de nuevo.';
const INVITATION_FAILED = 'No se pudo enviar la invitación.';

/**
 * A failed invitation: whether it may be stored all the same (its outcome could not be
 * told, so the list is read again) and what the dialog says.
 */
export function invitationFailure(failure: unknown): { mayBeStored: boolean; text: string } {
  if (isOutcomeUnknown(failure)) return { mayBeStored: true, text: outcomeUnknownText(failure, INVITATION_UNCONFIRMED) };
  const text = failure instanceof Error ? errorMessageOr(failure, INVITATION_FAILED) : userTextOr(failure, INVITATION_FAILED);
  return { mayBeStored: false, text };
}

export const REVOKE_FAILED = 'No se pudo revocar la invitación.';

/** The invitations still waiting for an answer, the only ones the page lists. */
export function pendingInvitations(invitations: TenantInvitation[]): TenantInvitation[] {
  return invitations.filter((i) => i.status === 'pending');
}
