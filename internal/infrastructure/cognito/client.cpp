/*
 * Turns sign-in, authenticator enrolment and account administration into user pool requests, and
 * the pool's answers into results or errors callers can act on. Client builds each JSON request
 * and sends it through a provider interface, whose implementation here forwards to the cloud
 * client. A sign-in ends in tokens or in a challenge whose session the caller hands back with a
 * new password or a code. Enrolment calls carry the user's own access token, while administration
 * calls name the user in the configured pool. Failures are classified by the pool's error code,
 * and a Client without a provider answers with an error.
 */
#include "internal/infrastructure/cognito/client.hpp"

#include <exception>
#include <utility>

#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/login_rate_limiter.hpp"
#include "internal/infrastructure/cognito/setting.hpp"

#ifndef TOLVIA_COGNITO_DEFAULT_USER_POOL_ID
// A build can define this and the two values below. LoadConfigFromEnv passes them to FirstSet as
// the fallback for the environment variables.
#define TOLVIA_COGNITO_DEFAULT_USER_POOL_ID ""
#endif
#ifndef TOLVIA_COGNITO_DEFAULT_CLIENT_ID
#define TOLVIA_COGNITO_DEFAULT_CLIENT_ID ""
#endif
#ifndef TOLVIA_COGNITO_DEFAULT_REGION
#define TOLVIA_COGNITO_DEFAULT_REGION ""
#endif

namespace tolvia::infrastructure::cognito {

CognitoIdentityProvider::~CognitoIdentityProvider() = default;
CognitoGroupClient::~CognitoGroupClient() = default;

namespace {

// Stands in for the pool's answer when a Client was built with a null provider, so a missing setup
// reaches the caller as an ordinary error and not as a null dereference.
TOLVIA_DEFINE_ERROR(ErrNoProvider, "cognito: user pool service client not configured")

std::string Text(const base::Json& obj, const char* key) { return base::JsonString(obj, key); }

// The tokens of an answer's "AuthenticationResult", when it has one.
std::optional<AuthenticationResult> TokensOf(const base::Json& answer) {
  // Only a missing or malformed object means "no tokens". A present object gives a result even if
  // a field in it is absent, so the callers' "empty result" errors cover the object and not its
  // fields.
  auto it = answer.find("AuthenticationResult");
  if (it == answer.end() || !it->is_object()) return std::nullopt;
  AuthenticationResult result;
  result.access_token = Text(*it, "AccessToken");
  result.id_token = Text(*it, "IdToken");
  auto expires = it->find("ExpiresIn");
  if (expires != it->end() && expires->is_number_integer()) {
    const long long seconds = expires->get<long long>();
    // Checked before narrowing to 32 bits. For example 3600 is stored, while 3000000000 exceeds
    // 2147483647 and leaves expires_in at its default instead of wrapping to a negative number.
    if (seconds >= INT32_MIN && seconds <= INT32_MAX) result.expires_in = static_cast<std::int32_t>(seconds);
  }
  return result;
}

// The type name logged for a fault: the pool's code, or "error".
std::string ErrorType(const base::Error& err) {
  std::string code = ServiceErrorCode(err);
  return code.empty() ? "error" : code;
}

// The pool's refusal of a challenge's session: one that expired is "not
// authorized", one it never issued (or has forgotten) "not found". The
// challenge is answered right after a sign-in with the same client, so neither
// is about the client.
bool IsUnknownSession(const base::Error& err) {
  // Use this for challenge answers only. In Login the same "NotAuthorizedException" means a
  // refused user name or password and is mapped to ErrUnauthenticated there.
  const std::string code = ServiceErrorCode(err);
  return code == "NotAuthorizedException" || code == "ResourceNotFoundException";
}

// The pool's refusal of an authenticator code: a wrong one, or one past its time.
bool IsCodeRefused(const base::Error& err) {
  const std::string code = ServiceErrorCode(err);
  return code == "CodeMismatchException" || code == "ExpiredCodeException";
}

// `err` as the refusal of the authenticator code (the same text; Is/As still
// find the pool's error).
base::Error AsCodeRefused(const base::Error& err) { return base::WithKind(err, application::ports::CodeRefused()); }

// The name and value pair in which the pool takes user attributes; ReadAccount reads the tenant
// back from the same shape.
base::Json Attribute(std::string_view name, std::string_view value) {
  return base::Json{{"Name", std::string(name)}, {"Value", std::string(value)}};
}

// The user-pool operations over the cloud client.
class CloudIdentityProvider final : public CognitoIdentityProvider {
 public:
  // The overrides below pass request and answer through unchanged. The meaning of an error is
  // decided in Client, so another implementation of the interface must keep the service error
  // findable for ServiceErrorCode.
  CloudIdentityProvider(cloud::Config config, std::string endpoint)
      : client_(std::move(config), std::move(endpoint)) {}
  base::Result<base::Json> AdminAddUserToGroup(const base::Context& ctx, const base::Json& in) override {
    return client_.AdminAddUserToGroup(ctx, in);
  }
  base::Result<base::Json> AdminCreateUser(const base::Context& ctx, const base::Json& in) override {
    return client_.AdminCreateUser(ctx, in);
  }
  base::Result<base::Json> AdminDeleteUser(const base::Context& ctx, const base::Json& in) override {
    return client_.AdminDeleteUser(ctx, in);
  }
  base::Result<base::Json> AdminGetUser(const base::Context& ctx, const base::Json& in) override {
    return client_.AdminGetUser(ctx, in);
  }
  base::Result<base::Json> AdminListGroupsForUser(const base::Context& ctx, const base::Json& in) override {
    return client_.AdminListGroupsForUser(ctx, in);
  }
  base::Result<base::Json> AdminRemoveUserFromGroup(const base::Context& ctx, const base::Json& in) override {
    return client_.AdminRemoveUserFromGroup(ctx, in);
  }
  base::Result<base::Json> AdminSetUserPassword(const base::Context& ctx, const base::Json& in) override {
    return client_.AdminSetUserPassword(ctx, in);
  }
  base::Result<base::Json> AdminUpdateUserAttributes(const base::Context& ctx, const base::Json& in) override {
    return client_.AdminUpdateUserAttributes(ctx, in);
  }
  base::Result<base::Json> AssociateSoftwareToken(const base::Context& ctx, const base::Json& in) override {
    return client_.AssociateSoftwareToken(ctx, in);
  }
  base::Result<base::Json> GetUser(const base::Context& ctx, const base::Json& in) override {
    return client_.GetUser(ctx, in);
  }
  base::Result<base::Json> InitiateAuth(const base::Context& ctx, const base::Json& in) override {
    return client_.InitiateAuth(ctx, in);
  }
  base::Result<base::Json> RespondToAuthChallenge(const base::Context& ctx, const base::Json& in) override {
    return client_.RespondToAuthChallenge(ctx, in);
  }
  base::Result<base::Json> SetUserMFAPreference(const base::Context& ctx, const base::Json& in) override {
    return client_.SetUserMFAPreference(ctx, in);
  }
  base::Result<base::Json> VerifySoftwareToken(const base::Context& ctx, const base::Json& in) override {
    return client_.VerifySoftwareToken(ctx, in);
  }

 private:
  // Held by value, so it lives as long as the provider, which Clients hold through a shared
  // pointer.
  cloud::CognitoIdentityProviderClient client_;
};

}  // namespace

std::string ServiceErrorCode(const base::Error& err) {
  // An error that carries no service error gives an empty code. It then matches none of the named
  // codes the callers compare with, and so is passed on as a general failure.
  const cloud::ServiceError* service = cloud::AsServiceError(err);
  return service ? service->code : std::string();
}

std::shared_ptr<CognitoIdentityProvider> NewCognitoIdentityProvider(cloud::Config cloud_config,
                                                                    std::string endpoint) {
  return std::make_shared<CloudIdentityProvider>(std::move(cloud_config), std::move(endpoint));
}

std::shared_ptr<Client> NewClient(cloud::Config cloud_config, Config config) {
  // Wraps the cloud client in a provider and leaves the rest to the overload below, so Clients
  // made either way get a rate limiter.
  return NewClient(NewCognitoIdentityProvider(std::move(cloud_config)), std::move(config));
}

Config LoadConfigFromEnv() {
  // Nothing is validated here. A value found neither in the environment nor in the build is
  // returned as it is, and shows up only when the pool is called.
  Config config;
  config.user_pool_id = FirstSet({"COGNITO_USER_POOL_ID"}, TOLVIA_COGNITO_DEFAULT_USER_POOL_ID);
  config.client_id = FirstSet({"COGNITO_APP_CLIENT_ID", "COGNITO_CLIENT_ID"}, TOLVIA_COGNITO_DEFAULT_CLIENT_ID);
  config.region = FirstSet({"COGNITO_REGION"}, TOLVIA_COGNITO_DEFAULT_REGION);
  return config;
}

// Both pointers may be null: methods test the provider before using it, and Login skips rate
// limiting without a limiter.
Client::Client(std::shared_ptr<CognitoIdentityProvider> provider, Config config,
               std::shared_ptr<LoginRateLimiter> limiter)
    : provider_(std::move(provider)), config_(std::move(config)), rate_limiter_(std::move(limiter)) {}

std::shared_ptr<Client> NewClient(std::shared_ptr<CognitoIdentityProvider> provider, Config config) {
  return std::make_shared<Client>(std::move(provider), std::move(config), NewLoginRateLimiter());
}

base::Result<AuthenticationResult> Client::Login(const base::Context& ctx, std::string_view username,
                                                 std::string_view password) {
  // Asked before anything is sent, so a refused attempt never reaches the pool, whether or not its
  // password was right.
  if (rate_limiter_ && !rate_limiter_->Allow(username)) return base::Fail(ErrTooManyLoginAttempts());
  if (!provider_) return base::Fail(ErrNoProvider());
  // This flow sends the password itself to the pool over the service call, and the app client must
  // have it enabled.
  const base::Json input{{"AuthFlow", "USER_PASSWORD_AUTH"},
                         {"ClientId", config_.client_id},
                         {"AuthParameters", {{"USERNAME", std::string(username)}, {"PASSWORD", std::string(password)}}}};
  auto answer = provider_->InitiateAuth(ctx, input);
  if (!answer) {
    // Logged before the mapping below, because a caller who gets ErrUnauthenticated no longer sees
    // the pool's own error. The request, which holds the password, is not logged.
    base::log::Default()->Error("cognito InitiateAuth failed",
                                {{"errorType", ErrorType(answer.error())}, {"error", answer.error()}});
    const std::string code = ServiceErrorCode(answer.error());
    // A wrong password and an unknown user give the same error, so the answer does not reveal
    // which addresses have an account. Other failures keep the pool's error.
    if (code == "NotAuthorizedException" || code == "UserNotFoundException") {
      return base::Fail(ErrUnauthenticated());
    }
    return base::Fail(answer.error());
  }
  // The pool accepted the password, even if it goes on to ask for a challenge. Resetting only once
  // tokens arrive would leave users with a second step collecting attempts through successful
  // sign-ins.
  if (rate_limiter_) rate_limiter_->Reset(username);
  const std::string challenge = Text(*answer, "ChallengeName");
  // A challenge is a successful result without tokens, so callers must look at `challenge` before
  // using them. The session ties the next answer to this sign-in and has to be passed back to
  // RespondToNewPassword or RespondToMFA.
  if (!challenge.empty()) {
    AuthenticationResult result;
    result.challenge = challenge;
    result.session = Text(*answer, "Session");
    return result;
  }
  if (auto tokens = TokensOf(*answer)) return *tokens;
  // Neither a challenge nor tokens: reported as a failure, so that no caller takes an empty result
  // for a sign-in.
  return base::Fail("cognito: empty authentication result");
}

base::Result<AuthenticationResult> Client::RespondToNewPassword(const base::Context& ctx, std::string_view username,
                                                                std::string_view new_password,
                                                                std::string_view session) {
  if (!provider_) return base::Fail(ErrNoProvider());
  // Completes the sign-in of an account that still has its temporary password. The user name and
  // session must be those of the Login that returned the challenge.
  const base::Json input{
      {"ChallengeName", "NEW_PASSWORD_REQUIRED"},
      {"ClientId", config_.client_id},
      {"Session", std::string(session)},
      {"ChallengeResponses", {{"USERNAME", std::string(username)}, {"NEW_PASSWORD", std::string(new_password)}}}};
  auto answer = provider_->RespondToAuthChallenge(ctx, input);
  if (!answer) {
    base::log::Default()->Error("cognito RespondToAuthChallenge (NEW_PASSWORD_REQUIRED) failed",
                                {{"errorType", ErrorType(answer.error())}, {"error", answer.error()}});
    // The two mapped cases ask different things of the user: a password that breaks the pool's
    // policy calls for another password, while an unknown session calls for signing in again.
    if (ServiceErrorCode(answer.error()) == "InvalidPasswordException") return base::Fail(ErrPasswordPolicy());
    if (IsUnknownSession(answer.error())) return base::Fail(application::ports::ErrChallengeSessionUnknown());
    return base::Fail(answer.error());
  }
  if (auto tokens = TokensOf(*answer)) return *tokens;
  return base::Fail("cognito: empty challenge authentication result");
}

base::Result<AuthenticationResult> Client::RespondToMFA(const base::Context& ctx, std::string_view username,
                                                        std::string_view code, std::string_view session) {
  if (!provider_) return base::Fail(ErrNoProvider());
  const base::Json input{
      {"ChallengeName", "SOFTWARE_TOKEN_MFA"},
      {"ClientId", config_.client_id},
      {"Session", std::string(session)},
      {"ChallengeResponses", {{"USERNAME", std::string(username)}, {"SOFTWARE_TOKEN_MFA_CODE", std::string(code)}}}};
  auto answer = provider_->RespondToAuthChallenge(ctx, input);
  if (!answer) {
    if (IsUnknownSession(answer.error())) {
      // Wraps the fixed error and not the pool's, so the caller gets the same cause whether the
      // session had expired or was never known.
      return base::Fail(base::Wrap(application::ports::ErrChallengeSessionUnknown(), "cognito MFA challenge failed"));
    }
    base::Error failed = base::Wrap(answer.error(), "cognito MFA challenge failed");
    // The pool's original error decides the class, while the wrapped one is returned. The kind is
    // added last, so the text keeps its prefix and a mistyped code can still be told from a
    // failing service.
    return base::Fail(IsCodeRefused(answer.error()) ? AsCodeRefused(failed) : failed);
  }
  if (auto tokens = TokensOf(*answer)) return *tokens;
  return base::Fail("cognito: empty MFA challenge authentication result");
}

// First step of enrolment: the secret returned here goes into the user's authenticator app,
// VerifyMFAToken then proves that the app produces matching codes, and EnableMFA turns the second
// step on. All three take the access token of the signed-in user.
base::Result<std::string> Client::AssociateMFAToken(const base::Context& ctx, std::string_view access_token) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito associate software token"));
  auto answer = provider_->AssociateSoftwareToken(ctx, {{"AccessToken", std::string(access_token)}});
  if (!answer) return base::Fail(base::Wrap(answer.error(), "cognito associate software token"));
  return Text(*answer, "SecretCode");
}

base::Status Client::VerifyMFAToken(const base::Context& ctx, std::string_view access_token,
                                    std::string_view code) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito verify software token"));
  auto answer = provider_->VerifySoftwareToken(
      ctx, {{"AccessToken", std::string(access_token)}, {"UserCode", std::string(code)}});
  if (!answer) {
    base::Error failed = base::Wrap(answer.error(), "cognito verify software token");
    // A wrong code can arrive as a service error, handled here, or as a successful call with
    // status "ERROR", handled below. Both get the CodeRefused kind, so callers need only one
    // check.
    return base::Fail(IsCodeRefused(answer.error()) ? AsCodeRefused(failed) : failed);
  }
  // The pool answers "SUCCESS" or "ERROR" (the code did not match); only a
  // success enrols the token.
  const std::string status = Text(*answer, "Status");
  if (status == "ERROR") {
    return base::Fail(application::ports::CodeRefused(), "cognito verify software token: verification status \"ERROR\"");
  }
  // Anything else counts as a failure, never as enrolment. The message quotes an unexpected status
  // and says "missing" when there was none.
  if (status != "SUCCESS") {
    return base::Fail("cognito verify software token: verification status " +
                      (status.empty() ? std::string("missing") : "\"" + status + "\""));
  }
  return base::Ok();
}

base::Status Client::EnableMFA(const base::Context& ctx, std::string_view access_token) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito enable MFA"));
  // Verifying a code registers the authenticator but does not make sign-ins ask for it; this
  // preference does. It belongs after a successful VerifyMFAToken, since the pool refuses it for a
  // user without a verified token.
  auto answer = provider_->SetUserMFAPreference(
      ctx, {{"AccessToken", std::string(access_token)},
            {"SoftwareTokenMfaSettings", {{"Enabled", true}, {"PreferredMfa", true}}}});
  if (!answer) return base::Fail(base::Wrap(answer.error(), "cognito enable MFA"));
  return base::Ok();
}

base::Status Client::DisableMFA(const base::Context& ctx, std::string_view access_token) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito disable MFA"));
  // Clears both flags together, because a method that is switched off cannot stay the preferred
  // one.
  auto answer = provider_->SetUserMFAPreference(
      ctx, {{"AccessToken", std::string(access_token)},
            {"SoftwareTokenMfaSettings", {{"Enabled", false}, {"PreferredMfa", false}}}});
  if (!answer) return base::Fail(base::Wrap(answer.error(), "cognito disable MFA"));
  return base::Ok();
}

base::Result<MFAStatus> Client::GetMFAStatus(const base::Context& ctx, std::string_view access_token) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito get user"));
  auto answer = provider_->GetUser(ctx, {{"AccessToken", std::string(access_token)}});
  if (!answer) return base::Fail(base::Wrap(answer.error(), "cognito get user"));
  MFAStatus status;
  auto list = answer->find("UserMFASettingList");
  if (list != answer->end() && list->is_array()) {
    for (const base::Json& entry : *list) {
      // The type is tested first because get<std::string>() throws on any other type. An answer
      // without the list leaves `enabled` at its default.
      if (entry.is_string() && entry.get<std::string>() == "SOFTWARE_TOKEN_MFA") status.enabled = true;
    }
  }
  status.preferred_mfa = Text(*answer, "PreferredMfaSetting");
  return status;
}

base::Status Client::CreateUser(const base::Context& ctx, std::string_view email,
                                std::string_view temporary_password, std::string_view role,
                                std::string_view tenant_id) {
  // Stops here if the account could not be created. If only the group step fails, the account
  // already exists without its role and is not removed here; the prefix of the error tells which
  // of the two steps failed.
  TOLVIA_TRY(CreateAccount(ctx, email, temporary_password, tenant_id));
  return AddUserToGroup(ctx, email, role);
}

base::Status Client::CreateAccount(const base::Context& ctx, std::string_view email,
                                   std::string_view temporary_password, std::string_view tenant_id) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "create cognito user"));
  // SUPPRESS keeps the pool from sending its invitation, so the caller has to hand over the
  // temporary password. The email doubles as the user name that the other administration methods
  // take. Until that password is replaced, Login answers with the NEW_PASSWORD_REQUIRED challenge.
  const base::Json input{
      {"UserPoolId", config_.user_pool_id},
      {"Username", std::string(email)},
      {"TemporaryPassword", std::string(temporary_password)},
      {"MessageAction", "SUPPRESS"},
      {"UserAttributes", base::Json::array({Attribute("email", email), Attribute("custom:tenant_id", tenant_id)})}};
  auto answer = provider_->AdminCreateUser(ctx, input);
  if (!answer) return base::Fail(base::Wrap(answer.error(), "create cognito user"));
  return base::Ok();
}

base::Status Client::AddUserToGroup(const base::Context& ctx, std::string_view username, std::string_view group) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "add cognito user to group"));
  // The group is how a role reaches the ID token, as an entry in its "cognito:groups" claim.
  // Tokens issued earlier do not change, so a new role shows after the next sign-in.
  auto answer = provider_->AdminAddUserToGroup(
      ctx, {{"UserPoolId", config_.user_pool_id}, {"Username", std::string(username)}, {"GroupName", std::string(group)}});
  if (!answer) return base::Fail(base::Wrap(answer.error(), "add cognito user to group"));
  return base::Ok();
}

base::Status Client::RemoveUserFromGroup(const base::Context& ctx, std::string_view username,
                                         std::string_view group) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "remove cognito user from group"));
  // As with adding, this affects tokens issued from now on. One that is already out lists the old
  // group until it expires.
  auto answer = provider_->AdminRemoveUserFromGroup(
      ctx, {{"UserPoolId", config_.user_pool_id}, {"Username", std::string(username)}, {"GroupName", std::string(group)}});
  if (!answer) return base::Fail(base::Wrap(answer.error(), "remove cognito user from group"));
  return base::Ok();
}

base::Result<bool> Client::IsUserInGroup(const base::Context& ctx, std::string_view username,
                                         std::string_view group) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito list groups for user"));
  // Not const, unlike the other requests, because the loop adds the continuation token to it.
  base::Json input{{"UserPoolId", config_.user_pool_id}, {"Username", std::string(username)}};
  for (;;) {
    auto page = provider_->AdminListGroupsForUser(ctx, input);
    if (!page) return base::Fail(base::Wrap(page.error(), "cognito list groups for user"));
    if (auto groups = page->find("Groups"); groups != page->end() && groups->is_array()) {
      for (const base::Json& g : *groups) {
        // The first match ends the search without reading further pages. A false answer, in
        // contrast, needs all of them, and an error on a later page is returned as an error and
        // not as "not a member".
        if (Text(g, "GroupName") == group) return true;
      }
    }
    const std::string next = Text(*page, "NextToken");
    if (next.empty()) return false;
    // Assigning replaces the previous page's token while pool and user name stay. With groups
    // spread over two pages, the second request carries the first answer's token, and the second
    // answer, having none, ends the loop.
    input["NextToken"] = next;
  }
}

base::Status Client::DeleteUser(const base::Context& ctx, std::string_view username) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "delete cognito user"));
  auto answer =
      provider_->AdminDeleteUser(ctx, {{"UserPoolId", config_.user_pool_id}, {"Username", std::string(username)}});
  // An account that does not exist is an error here, unlike in ReadAccount. The wrapped error
  // keeps its cause, so a caller can tell that case by the service code.
  if (!answer) return base::Fail(base::Wrap(answer.error(), "delete cognito user"));
  return base::Ok();
}

base::Status Client::SetUserPassword(const base::Context& ctx, std::string_view username, std::string_view password,
                                     bool permanent) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito set user password"));
  // With `permanent` true the user signs in with this password directly. With false it is a
  // temporary one, and the next sign-in asks for a new password through the challenge.
  auto answer = provider_->AdminSetUserPassword(ctx, {{"UserPoolId", config_.user_pool_id},
                                                      {"Username", std::string(username)},
                                                      {"Password", std::string(password)},
                                                      {"Permanent", permanent}});
  if (!answer) return base::Fail(base::Wrap(answer.error(), "cognito set user password"));
  return base::Ok();
}

base::Status Client::SetTenantAttribute(const base::Context& ctx, std::string_view username,
                                        std::string_view tenant_id) {
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito set tenant attribute"));
  // Sends this one attribute, and the pool leaves those not named as they are. The value appears
  // in tokens issued after the change.
  auto answer = provider_->AdminUpdateUserAttributes(
      ctx, {{"UserPoolId", config_.user_pool_id},
            {"Username", std::string(username)},
            {"UserAttributes", base::Json::array({Attribute("custom:tenant_id", tenant_id)})}});
  if (!answer) return base::Fail(base::Wrap(answer.error(), "cognito set tenant attribute"));
  return base::Ok();
}

base::Result<application::ports::HeldAccount> Client::ReadAccount(const base::Context& ctx,
                                                                  std::string_view username) {
  using application::ports::AccountState;
  if (!provider_) return base::Fail(base::Wrap(ErrNoProvider(), "cognito get user status"));
  auto answer =
      provider_->AdminGetUser(ctx, {{"UserPoolId", config_.user_pool_id}, {"Username", std::string(username)}});
  if (!answer) {
    // A missing account is an answer and not a failure: the caller gets a default HeldAccount.
    // Other errors are returned, so a failing service is not taken for a free user name.
    if (ServiceErrorCode(answer.error()) == "UserNotFoundException") return application::ports::HeldAccount{};
    return base::Fail(base::Wrap(answer.error(), "cognito get user status"));
  }
  application::ports::HeldAccount held;
  // Only FORCE_CHANGE_PASSWORD marks an account still on its temporary password. Any other status,
  // for instance CONFIRMED, counts as signed in.
  held.state = base::JsonString(*answer, "UserStatus") == "FORCE_CHANGE_PASSWORD" ? AccountState::kAwaitingFirstSignIn
                                                                                  : AccountState::kSignedIn;
  // An account without the attribute keeps the default tenant_id, so a caller has to expect an
  // account that names no community.
  if (auto attributes = answer->find("UserAttributes"); attributes != answer->end() && attributes->is_array()) {
    for (const base::Json& attribute : *attributes) {
      if (attribute.is_object() && base::JsonString(attribute, "Name") == "custom:tenant_id") {
        held.tenant_id = base::JsonString(attribute, "Value");
      }
    }
  }
  return held;
}

}  // namespace tolvia::infrastructure::cognito
