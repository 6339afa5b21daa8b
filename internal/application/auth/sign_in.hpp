#pragma once
// The sign-in road: the password sign-in and its two challenges (a new
// password, an authenticator code) at the user pool, and at the end of every
// one that succeeds, in this order: the clock check, the process's cloud keys,
// the pending invitation (first sign-in only), the active community, the
// session store, and the version record written beside the answer.
//
// A sign-in never leaves an earlier user behind, and a failed one never ends
// the session that holds the process (a second window or tab): the session
// store keeps what it holds until a sign-in succeeds, which then replaces all
// of it at once; a sign-in refused after its cloud keys were obtained drops
// them (the held session's next call obtains its own again).

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/application/ports/sign_in.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/log.hpp"

namespace tolvia::application::ports {
class SessionStore;
}
namespace tolvia::application::staff {
class RecordStaffVersionUseCase;
struct RecordVersionInput;
}  // namespace tolvia::application::staff
namespace tolvia::application::invitation {
class AcceptInvitationOnFirstLoginUseCase;
}
namespace tolvia::domain::repository {
class StaffRepository;
}

namespace tolvia::application::auth {

// The text answered when the pool refuses a new password for its policy.
inline constexpr const char* kPasswordPolicyMessage =
    "La contraseña no cumple con los requisitos de seguridad. Debe tener al menos 8 caracteres, una "
    "mayúscula, una minúscula, un número y un carácter especial.";

// "cognito login client not configured": a sign-in without a user pool.
const base::Error& ErrLoginNotConfigured();

// The operating system and processor recorded on the member after a sign-in.
std::string CurrentPlatform();

struct SignInDeps {
  std::shared_ptr<ports::LoginService> login;              // null: every sign-in is ErrLoginNotConfigured()
  std::shared_ptr<ports::CredentialsRefresher> refresher;  // null: the sign-in goes on without keys
  // Null: the access wrapper chooses the active community on the first call.
  std::shared_ptr<domain::repository::StaffRepository> staff_repo;
  std::shared_ptr<staff::RecordStaffVersionUseCase> recorder;  // may be null
  std::shared_ptr<invitation::AcceptInvitationOnFirstLoginUseCase> accept_invitation_on_first_login;  // may be null
  std::shared_ptr<ports::SessionStore> session;  // null: the process-wide store
  base::log::LoggerPtr logger;                   // null: the process's default logger
};

// Which step of the road a sign-in call is.
enum class SignInStep {
  kPassword,     // the e-mail and password
  kNewPassword,  // the new-password challenge (a first sign-in with a temporary password)
  kMFACode,      // the authenticator-code challenge
};

struct SignInInput {
  SignInStep step = SignInStep::kPassword;
  std::string email;
  std::string secret;   // the password, the new password or the authenticator code
  std::string session;  // the pool's session of the challenge answered (not for kPassword)
};

// The contract through which the sign-in controller reaches the road. A
// sign-in answers either the signed-in tokens (the session store then holds
// them) or the pool's next challenge with its session (nothing stored).
class SignInUseCase {
 public:
  virtual ~SignInUseCase();
  virtual base::Result<ports::AuthenticationResult> Execute(const base::Context& ctx, const SignInInput& input) = 0;
};

class SignIn final : public SignInUseCase {
 public:
  explicit SignIn(SignInDeps deps);
  ~SignIn() override;

  base::Result<ports::AuthenticationResult> Execute(const base::Context& ctx, const SignInInput& input) override;

 private:
  // The active community and the member's first membership, which the version
  // record starts from.
  struct ActiveChoice;

  // The step at the pool, its refusals in the road's words.
  base::Result<ports::AuthenticationResult> AtThePool(const base::Context& ctx, const SignInInput& input);
  // What a pool's answer leads to: a challenge is answered as it came, tokens
  // complete the sign-in.
  base::Result<ports::AuthenticationResult> Answer(const base::Context& ctx, const SignInInput& input,
                                                   ports::AuthenticationResult pool);
  // The end of a successful sign-in (clock, keys, invitation, active community,
  // session, version record). `new_password`: the one just chosen on the
  // new-password road (it signs in again when the accepted invitation gave
  // the account its role group).
  base::Result<ports::AuthenticationResult> Complete(const base::Context& call_ctx, SignInStep step,
                                                     const std::string& email, ports::AuthenticationResult tokens,
                                                     const std::string& new_password);
  // The keys from this user's token; a failure is the road's own refusal.
  base::Status ObtainKeys(const base::Context& ctx, SignInStep step, const std::string& id_token);
  // The pending invitation becomes a membership; a token issued before the
  // account had its role group is replaced by a fresh one.
  void AcceptInvitation(const base::Context& call_ctx, const base::Context& ctx, const std::string& email,
                        const std::string& new_password, ports::AuthenticationResult& tokens);
  // Every membership of the e-mail and the first active one's community; none
  // active: ErrForbidden.
  base::Result<ActiveChoice> SelectActiveTenant(const base::Context& ctx, const std::string& email);
  // Drops the keys a refused sign-in obtained; the session stays.
  void DropKeys();
  // Runs the version record on a task of its own, bounded by its own deadline
  // and carrying the call's token; the record of an earlier sign-in is waited
  // for first.
  void RecordVersionInBackground(const base::Context& call, staff::RecordVersionInput input);

  SignInDeps d_;
  std::mutex background_mu_;
  std::jthread version_record_;  // joined when the use case goes
};

std::shared_ptr<SignIn> NewSignIn(SignInDeps deps);

}  // namespace tolvia::application::auth
