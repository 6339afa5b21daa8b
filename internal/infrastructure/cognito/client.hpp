#pragma once
// The user-pool client: the system's only door to the user pool where staff
// accounts live. It signs staff in (password, new-password challenge, authenticator
// code), manages the signed-in user's authenticator-app MFA with that user's access
// token, and carries out the administrative user and group operations of the staff
// and invitation use cases. It holds no state besides its settings and its sign-in
// limiter; every operation is one pool call (two for CreateUser, one a page for
// IsUserInGroup).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "internal/application/ports/sign_in.hpp"
#include "internal/application/ports/user_pool.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::cloud {
struct Config;
}

namespace tolvia::infrastructure::cognito {

class LoginRateLimiter;

// The user-pool settings: COGNITO_USER_POOL_ID; COGNITO_APP_CLIENT_ID, else
// COGNITO_CLIENT_ID; COGNITO_REGION; each falling back to the deployer's value fixed
// at build time (empty unless configured). No client secret is used.
struct Config {
  std::string user_pool_id;
  std::string client_id;
  std::string region;
};
Config LoadConfigFromEnv();

// The sign-in records and errors are the application's (ports/sign_in.hpp).
using application::ports::AuthenticationResult;
using application::ports::ErrPasswordPolicy;
using application::ports::ErrTooManyLoginAttempts;
using application::ports::MFAStatus;

// The user-pool service operations this layer uses. Requests and answers are the
// service's own JSON objects; a fault is the cloud client's error (its service
// error carries the pool's code, e.g. "NotAuthorizedException").
class CognitoIdentityProvider {
 public:
  virtual ~CognitoIdentityProvider();
  virtual base::Result<nlohmann::json> AdminAddUserToGroup(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> AdminCreateUser(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> AdminDeleteUser(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> AdminGetUser(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> AdminListGroupsForUser(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> AdminRemoveUserFromGroup(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> AdminSetUserPassword(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> AdminUpdateUserAttributes(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> AssociateSoftwareToken(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> GetUser(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> InitiateAuth(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> RespondToAuthChallenge(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> SetUserMFAPreference(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> VerifySoftwareToken(const base::Context& ctx, const nlohmann::json& in) = 0;
};

// What the sign-in controller uses, implemented by Client.
using CognitoLoginService = application::ports::LoginService;
using CognitoMFAService = application::ports::MFAService;

// What MembershipSync needs of the pool.
class CognitoGroupClient {
 public:
  virtual ~CognitoGroupClient();
  virtual base::Status AddUserToGroup(const base::Context& ctx, std::string_view username,
                                      std::string_view group) = 0;
  virtual base::Status RemoveUserFromGroup(const base::Context& ctx, std::string_view username,
                                           std::string_view group) = 0;
  virtual base::Status SetTenantAttribute(const base::Context& ctx, std::string_view username,
                                          std::string_view tenant_id) = 0;
};

class Client final : public CognitoLoginService, public CognitoMFAService, public CognitoGroupClient {
 public:
  // `limiter` may be null: then sign-ins are not limited (NewClient always gives one).
  Client(std::shared_ptr<CognitoIdentityProvider> provider, Config config,
         std::shared_ptr<LoginRateLimiter> limiter);

  const Config& config() const { return config_; }
  const std::shared_ptr<LoginRateLimiter>& rate_limiter() const { return rate_limiter_; }

  base::Result<AuthenticationResult> Login(const base::Context& ctx, std::string_view username,
                                           std::string_view password) override;
  base::Result<AuthenticationResult> RespondToNewPassword(const base::Context& ctx, std::string_view username,
                                                          std::string_view new_password,
                                                          std::string_view session) override;
  base::Result<AuthenticationResult> RespondToMFA(const base::Context& ctx, std::string_view username,
                                                  std::string_view code, std::string_view session) override;

  base::Result<std::string> AssociateMFAToken(const base::Context& ctx, std::string_view access_token) override;
  // A reply whose status is not "SUCCESS" (the pool's "ERROR") fails too.
  base::Status VerifyMFAToken(const base::Context& ctx, std::string_view access_token,
                              std::string_view code) override;
  base::Status EnableMFA(const base::Context& ctx, std::string_view access_token) override;
  base::Status DisableMFA(const base::Context& ctx, std::string_view access_token) override;
  base::Result<MFAStatus> GetMFAStatus(const base::Context& ctx, std::string_view access_token) override;

  // The account (user name = e-mail) with a temporary password, "email" and
  // "custom:tenant_id", no message from the pool; then the role group. When the
  // group step fails its error is returned and the account stays.
  base::Status CreateUser(const base::Context& ctx, std::string_view email, std::string_view temporary_password,
                          std::string_view role, std::string_view tenant_id);
  // The account of CreateUser without its group. "create cognito user: %w".
  base::Status CreateAccount(const base::Context& ctx, std::string_view email, std::string_view temporary_password,
                             std::string_view tenant_id);
  base::Status AddUserToGroup(const base::Context& ctx, std::string_view username,
                              std::string_view group) override;
  base::Status RemoveUserFromGroup(const base::Context& ctx, std::string_view username,
                                   std::string_view group) override;
  // Whether the account is in the group, every page of its groups read.
  // "cognito list groups for user: %w".
  base::Result<bool> IsUserInGroup(const base::Context& ctx, std::string_view username, std::string_view group);
  base::Status DeleteUser(const base::Context& ctx, std::string_view username);
  // `permanent` false leaves a temporary password (new-password challenge next time).
  base::Status SetUserPassword(const base::Context& ctx, std::string_view username, std::string_view password,
                               bool permanent);
  base::Status SetTenantAttribute(const base::Context& ctx, std::string_view username,
                                  std::string_view tenant_id) override;
  // The account of the user name as the pool holds it: none (the pool's
  // "UserNotFoundException"), waiting for its first sign-in (its temporary
  // password never replaced, "FORCE_CHANGE_PASSWORD"), or signed in; with its
  // "custom:tenant_id". "cognito get user status: %w".
  base::Result<application::ports::HeldAccount> ReadAccount(const base::Context& ctx,
                                                            std::string_view username);

 private:
  std::shared_ptr<CognitoIdentityProvider> provider_;
  Config config_;
  std::shared_ptr<LoginRateLimiter> rate_limiter_;
};

// The client with its own sign-in limiter (5 attempts per user name in 15 minutes).
std::shared_ptr<Client> NewClient(std::shared_ptr<CognitoIdentityProvider> provider, Config config);
// The same on the shared cloud configuration (whose credentials sign the
// administrative calls).
std::shared_ptr<Client> NewClient(cloud::Config cloud_config, Config config);

// The user-pool service operations over the cloud client (at `endpoint` when
// given, else the configured one).
std::shared_ptr<CognitoIdentityProvider> NewCognitoIdentityProvider(cloud::Config cloud_config,
                                                                    std::string endpoint = "");

// The pool's error code of a fault ("NotAuthorizedException"), or "" when the
// fault is not a service answer.
std::string ServiceErrorCode(const base::Error& err);

}  // namespace tolvia::infrastructure::cognito
