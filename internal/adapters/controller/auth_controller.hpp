#pragma once
// AuthController: the bound object behind the sign-in pages. It decodes the
// sign-in calls (password, new-password challenge, authenticator code) and the
// sign-out, hands them to the sign-in use case and encodes its answer; it
// answers the signed-in member's profile and manages the member's
// authenticator-app MFA.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/application/auth/sign_in.hpp"
#include "internal/application/auth/sign_out.hpp"
#include "internal/application/ports/sign_in.hpp"

namespace tolvia::application::ports {
class SessionStore;
}
namespace tolvia::application::tenant {
class GetTenantUseCase;
}
namespace tolvia::domain::entity {
class Staff;
}
namespace tolvia::domain::repository {
class StaffRepository;
}

namespace tolvia::adapters::controller {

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
  // The sign-in road; null: every sign-in is application::auth::ErrLoginNotConfigured().
  std::shared_ptr<application::auth::SignInUseCase> sign_in;
  std::shared_ptr<application::auth::SignOutUseCase> sign_out;  // null: a sign-out ends nothing
  std::shared_ptr<application::ports::MFAService> mfa;               // may be null
  std::shared_ptr<application::tenant::GetTenantUseCase> get_tenant;  // may be null
  std::shared_ptr<domain::repository::StaffRepository> staff_repo;    // may be null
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

  // Signs out (SignOutUseCase). {"success": true}.
  base::Result<base::Json> Logout(const std::string& id_token = "");

 private:
  // One step of the sign-in road, run and its answer encoded.
  base::Result<base::Json> SignInCall(const application::auth::SignInInput& input);
  std::string TenantName(const base::Context& ctx, const std::string& tenant_id) const;
  // The name of each community (empty when it cannot be read), each read once.
  std::map<std::string, std::string> TenantNames(const base::Context& ctx,
                                                 const std::vector<std::string>& tenant_ids) const;
  base::Result<std::string> MFAAccessToken() const;

  AuthControllerDeps d_;
};

std::shared_ptr<AuthController> NewAuthController(AuthControllerDeps deps);

// The bound object "AuthController".
shell::BoundObject BindAuthController(std::shared_ptr<AuthController> controller);

}  // namespace tolvia::adapters::controller
