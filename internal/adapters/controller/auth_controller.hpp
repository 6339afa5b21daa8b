#pragma once
// AuthController: the bound object behind the sign-in pages. It signs a staff
// member in (password, new-password challenge, authenticator code), and at the
// end of every successful sign-in obtains the process's cloud keys, accepts a
// pending invitation (first sign-in only), chooses the active community and
// fills the session store. It answers the signed-in member's profile, manages
// the member's authenticator-app MFA, and signs out.
//
// A sign-in never leaves an earlier user behind, and a failed one never ends
// the session that holds the process (a second window or tab): the session
// store keeps what it holds until a sign-in succeeds, which then replaces all
// of it at once; a sign-in refused after its cloud keys were obtained drops
// them (the held session's next call obtains its own again).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/application/ports/sign_in.hpp"

namespace tolvia::application::ports {
class SessionStore;
}
namespace tolvia::application::tenant {
class GetTenantUseCase;
}
namespace tolvia::application::staff {
class RecordStaffVersionUseCase;
struct RecordVersionInput;
}
namespace tolvia::application::invitation {
class AcceptInvitationOnFirstLoginUseCase;
}
namespace tolvia::domain::entity {
class Staff;
}
namespace tolvia::domain::repository {
class StaffRepository;
}

namespace tolvia::adapters::controller {

// The text answered when the pool refuses a new password for its policy.
inline constexpr const char* kPasswordPolicyMessage =
    "La contraseña no cumple con los requisitos de seguridad. Debe tener al menos 8 caracteres, una "
    "mayúscula, una minúscula, un número y un carácter especial.";

// The operating system and processor recorded on the member after a sign-in.
std::string CurrentPlatform();

// Obtains and drops the process's cloud keys for the sign-in road.
using application::ports::CredentialsRefresher;

// Reaches the application object's refresh when given one, else the credentials
// provider (the composition root gives only the provider); with neither, the
// sign-in goes on without keys.
class AppRefresher final : public CredentialsRefresher {
 public:
  using AppRefresh = std::function<base::Status(const base::Context&, const std::string&)>;
  AppRefresher(AppRefresh app, std::shared_ptr<CredentialsRefresher> provider);
  base::Status RefreshCredentials(const base::Context& ctx, const std::string& id_token) override;
  void ClearCredentials() override;

 private:
  AppRefresh app_;
  std::shared_ptr<CredentialsRefresher> provider_;
};

struct AuthControllerDeps {
  base::HandlerWrapperPtr auth;  // wrapper admitting "admin" and "treasurer"
  std::shared_ptr<application::ports::LoginService> login;  // may be null
  std::shared_ptr<application::ports::MFAService> mfa;      // may be null
  std::shared_ptr<CredentialsRefresher> refresher;                     // may be null
  std::shared_ptr<application::tenant::GetTenantUseCase> get_tenant;   // may be null
  std::shared_ptr<domain::repository::StaffRepository> staff_repo;     // may be null
  std::shared_ptr<application::staff::RecordStaffVersionUseCase> recorder;  // may be null
  std::shared_ptr<application::invitation::AcceptInvitationOnFirstLoginUseCase> accept_invitation_on_first_login;
  base::log::LoggerPtr logger;  // null: the process's default logger
  std::shared_ptr<application::ports::SessionStore> session;  // null: the process-wide store
};

class AuthController final : public ShellContextHolder {
 public:
  explicit AuthController(AuthControllerDeps deps);

  // The sign-in calls take plain values and pass no access wrapper.
  base::Result<base::Json> Login(const std::string& email, const std::string& password);
  base::Result<base::Json> RespondToNewPassword(const std::string& email, const std::string& new_password,
                                                const std::string& session);
  base::Result<base::Json> RespondToMFA(const std::string& email, const std::string& code,
                                        const std::string& session);

  // Guarded ({token}).
  base::Result<base::Json> GetProfile(const base::Request& request);
  base::Result<base::Json> AssociateMFA(const base::Request& request);
  base::Result<base::Json> GetMFAStatus(const base::Request& request);
  base::Result<base::Json> DisableMFA(const base::Request& request);
  // The bare six-digit code; works on the session's access token.
  base::Result<base::Json> VerifyMFA(const std::string& code);

  // Signs out: empties the session store and drops the cloud keys. Given the ID
  // token of the page that signs out, only when it is the session's: a page
  // whose session a later sign-in took over leaves that one alone. {"success": true}.
  base::Result<base::Json> Logout(const std::string& id_token = "");

 private:
  enum class Road { kLogin, kNewPassword, kMFA };

  // Empties the session and drops the keys.
  void EndSession();
  // Drops the keys a refused sign-in obtained; the session stays.
  void DropKeys();
  // The end of a successful sign-in (keys, invitation, active community, session,
  // version record); answers the LoginResponse or the road's error.
  // `new_password`: the one just chosen on the new-password road (it signs
  // in again when the accepted invitation gave the account its role group).
  base::Result<base::Json> Complete(const base::Context& ctx, Road road, const std::string& email,
                                    std::string id_token, std::string access_token, std::int32_t expires_in,
                                    const std::string& new_password = "");
  // The memberships of the e-mail and the first active one's community (the
  // session's active community once the sign-in completes); none active:
  // ErrForbidden.
  struct ActiveChoice {
    std::vector<domain::entity::Staff> memberships;
    std::string tenant_id;
  };
  base::Result<ActiveChoice> SelectActiveTenant(const base::Context& ctx, const std::string& email);
  std::string TenantName(const base::Context& ctx, const std::string& tenant_id) const;
  // The name of each community (empty when it cannot be read), each read once.
  std::map<std::string, std::string> TenantNames(const base::Context& ctx,
                                                 const std::vector<std::string>& tenant_ids) const;
  base::Result<std::string> MFAAccessToken() const;
  // Runs the version record on a task of its own, bounded by its own deadline
  // and carrying the call's token; the record of an earlier sign-in is waited
  // for first.
  void RecordVersionInBackground(const base::Context& call, application::staff::RecordVersionInput input);

  AuthControllerDeps d_;
  LoggingMiddleware log_;
  std::mutex background_mu_;
  std::jthread version_record_;  // joined when the controller goes
};

std::shared_ptr<AuthController> NewAuthController(AuthControllerDeps deps);

// The bound object "AuthController".
shell::BoundObject BindAuthController(std::shared_ptr<AuthController> controller);

}  // namespace tolvia::adapters::controller
