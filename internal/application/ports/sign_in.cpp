#include "internal/application/ports/sign_in.hpp"

namespace tolvia::application::ports {

TOLVIA_DEFINE_ERROR(ErrTooManyLoginAttempts, "too many login attempts")
TOLVIA_DEFINE_ERROR(ErrPasswordPolicy, "password does not meet policy requirements")
TOLVIA_DEFINE_ERROR(ErrChallengeSessionUnknown, base::Unauthenticated(), "challenge session expired or unknown")

LoginService::~LoginService() = default;
MFAService::~MFAService() = default;
CredentialsRefresher::~CredentialsRefresher() = default;

}  // namespace tolvia::application::ports
