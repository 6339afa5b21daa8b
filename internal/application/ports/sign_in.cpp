/*
 * Defines the fixed errors of the sign-in road, the kind for a refused authenticator code and the
 * destructors of its three interfaces.
 */
#include "internal/application/ports/sign_in.hpp"

namespace tolvia::application::ports {

TOLVIA_DEFINE_ERROR(ErrTooManyLoginAttempts, base::Because(base::Unavailable(), std::string(sign_in_refusal::kThrottled)),
                    "too many login attempts")
TOLVIA_DEFINE_ERROR(ErrPasswordPolicy, "password does not meet policy requirements")
TOLVIA_DEFINE_ERROR(ErrChallengeSessionUnknown, base::Unauthenticated(), "challenge session expired or unknown")

base::ErrorKind CodeRefused() { return base::Because(base::Invalid("code"), std::string(sign_in_refusal::kCodeRefused)); }

// The other virtuals of these interfaces are pure, so the destructors are their only virtual
// members defined here.
LoginService::~LoginService() = default;
MFAService::~MFAService() = default;
CredentialsRefresher::~CredentialsRefresher() = default;

}  // namespace tolvia::application::ports
