#pragma once
// Fixed errors of the invitation use cases, compared by identity.

#include "internal/base/error.hpp"

namespace tolvia::application::invitation {

// "invitation created but notification email was not sent": the invitation of a
// person who already has an account is stored, only the notice is missing.
const base::Error& ErrInvitationEmailNotSent();
// "invitation: email sender not configured".
const base::Error& ErrEmailSenderNotConfigured();
// "invitation: not found".
const base::Error& ErrInvitationNotFound();
// "invitation: email is already an active member of this community".
const base::Error& ErrAlreadyActiveMember();
// "invitation: invalid staff role".
const base::Error& ErrInvalidRole();
// "invitation: user creator not configured".
const base::Error& ErrUserCreatorNotConfigured();
// A person without an account is invited with a temporary password that only the
// e-mail carries: when that e-mail cannot be handed over (no sender, or the
// send failed) the invitation is refused with this error and nothing is kept.
const base::Error& ErrTemporaryPasswordNotSent();
// The account of a person without one could not be made or completed: the
// invitation is taken back with it (the kind is the cause's).
const base::Error& ErrInvitationAccountNotMade();
// A press again of a form whose invitation is stored met a pool that did not
// answer: the invitation stays as the earlier press left it, and pressing
// again finishes it (the kind is the cause's).
const base::Error& ErrInvitationNotCompleted();

}  // namespace tolvia::application::invitation
