#pragma once
// Fixed errors of the staff use cases, compared by identity.

#include "internal/base/error.hpp"

namespace tolvia::application::staff {

const base::Error& ErrInvalidRole();               // "invalid staff role"
const base::Error& ErrInvalidEmail();              // "invalid email format"
const base::Error& ErrEmailExists();               // "email already exists"
const base::Error& ErrStaffNotFound();             // "staff not found"
const base::Error& ErrUserCreatorNotConfigured();  // "user creator not configured"
const base::Error& ErrLastAdmin();  // "staff: community must retain at least one active admin"
const base::Error& ErrEmailSenderNotConfigured();       // "staff: email sender not configured"
const base::Error& ErrPasswordResetterNotConfigured();  // "staff: password resetter not configured"

// A new account's temporary password travels only in the welcome e-mail: when
// it cannot be handed over the account and its membership are taken back.
const base::Error& ErrWelcomeEmailNotSent();
// The membership of a new account stays when the refused welcome e-mail could
// not be taken back with it; a password reset sends a new one.
const base::Error& ErrWelcomeEmailNotSentMemberKept();
// The welcome e-mail was handed to the queue but its taking was never
// confirmed: the member stands; a password reset sends a new password.
const base::Error& ErrWelcomeEmailUnconfirmed();
// The pool holds no account for the address after a failed create.
const base::Error& ErrAccountNotCreated();
// "staff name cannot be empty", about "name".
const base::Error& ErrNameRequired();
// A reset without a sender is refused before anything changes.
const base::Error& ErrResetNotPossibleWithoutEmail();
// A reset whose e-mail failed has already changed the password (which cannot be
// undone); the administrator is told to repeat it.
const base::Error& ErrResetEmailNotSent();

}  // namespace tolvia::application::staff
