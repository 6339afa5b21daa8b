#pragma once
// What the sign-in road needs of the user pool and of the process's cloud keys.
// The user-pool client and the credentials provider implement these.

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::application::ports {

// Either the tokens are set, or the challenge and its session are.
struct AuthenticationResult {
  std::string access_token;
  std::string id_token;
  std::int32_t expires_in = 0;  // seconds, as the pool reports it
  std::string challenge;
  std::string session;
};

struct MFAStatus {
  bool enabled = false;       // the user's MFA list holds "SOFTWARE_TOKEN_MFA"
  std::string preferred_mfa;  // the preferred MFA setting, "" when absent
};

// Why a sign-in or an authenticator code was refused where the code alone does
// not say, as the reason of the refusal's kind (beside the session-end reasons of
// session_store.hpp): the interface words the refusal by this name, never by its
// text.
//
//   "throttled"         too many sign-in attempts for the e-mail in a short time
//                       (ErrTooManyLoginAttempts, "unavailable")
//   "code_refused"      the user pool refused the authenticator code: wrong, or
//                       past its time (CodeRefused(), "validation" of "code")
//   "keys_unavailable"  the password sign-in passed but the process could not get
//                       the user's cloud keys (the cause's code)
namespace sign_in_refusal {
inline constexpr std::string_view kThrottled = "throttled";
inline constexpr std::string_view kCodeRefused = "code_refused";
inline constexpr std::string_view kKeysUnavailable = "keys_unavailable";
}  // namespace sign_in_refusal

// "too many login attempts" (unavailable, reason "throttled") and "password does
// not meet policy requirements"; compared by identity. A wrong password or
// unknown user is ErrUnauthenticated().
const base::Error& ErrTooManyLoginAttempts();
const base::Error& ErrPasswordPolicy();
// The kind of the pool's refusal of an authenticator code: a validation error
// of the request's "code", reason "code_refused".
base::ErrorKind CodeRefused();
// "challenge session expired or unknown": the pool does not know the session a
// challenge is answered with (it expired, or it never was the pool's), so the
// sign-in starts again. Unauthenticated; compared by identity.
const base::Error& ErrChallengeSessionUnknown();

// The password sign-in and its two challenges.
class LoginService {
 public:
  virtual ~LoginService();
  virtual base::Result<AuthenticationResult> Login(const base::Context& ctx, std::string_view username,
                                                   std::string_view password) = 0;
  virtual base::Result<AuthenticationResult> RespondToNewPassword(const base::Context& ctx,
                                                                  std::string_view username,
                                                                  std::string_view new_password,
                                                                  std::string_view session) = 0;
  virtual base::Result<AuthenticationResult> RespondToMFA(const base::Context& ctx, std::string_view username,
                                                          std::string_view code, std::string_view session) = 0;
};

// The signed-in user's own authenticator-app MFA, by access token.
class MFAService {
 public:
  virtual ~MFAService();
  virtual base::Result<std::string> AssociateMFAToken(const base::Context& ctx, std::string_view access_token) = 0;
  virtual base::Status VerifyMFAToken(const base::Context& ctx, std::string_view access_token,
                                      std::string_view code) = 0;
  virtual base::Status EnableMFA(const base::Context& ctx, std::string_view access_token) = 0;
  virtual base::Status DisableMFA(const base::Context& ctx, std::string_view access_token) = 0;
  virtual base::Result<MFAStatus> GetMFAStatus(const base::Context& ctx, std::string_view access_token) = 0;
};

// Obtains and drops the process's cloud keys for the sign-in road.
class CredentialsRefresher {
 public:
  virtual ~CredentialsRefresher();
  // Exchanges the ID token at once; the new keys replace any held ones.
  virtual base::Status RefreshCredentials(const base::Context& ctx, const std::string& id_token) = 0;
  // Drops the held keys (sign-out, a sign-in that starts or is refused).
  virtual void ClearCredentials() = 0;
};

}  // namespace tolvia::application::ports
