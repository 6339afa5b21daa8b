/*
 * Turns the page's account calls into JSON answers: sign-in and its challenges, the profile,
 * multi-factor settings and sign-out. The sign-in steps share one path, SignInCall, which hands
 * them to the sign-in use case without an access check; a challenge comes back with a session
 * string that the next step must pass in again. The profile and the MFA calls other than VerifyMFA
 * go through RunCall with the access wrapper. The MFA calls take the access token from the shared
 * session store, so they work only after a sign-in has left one there. BindAuthController
 * publishes the methods under the names the page calls, and AppRefresher chooses who refreshes
 * credentials.
 */
#include "internal/adapters/controller/auth_controller.hpp"

#include <algorithm>
#include <future>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "internal/adapters/dto/auth_dto.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/session_store.hpp"
#include "internal/application/tenant/get_tenant.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/domain/repository/staff_repository.hpp"

namespace tolvia::adapters::controller {

namespace {

namespace ports = application::ports;
using application::auth::SignInStep;

TOLVIA_DEFINE_ERROR(ErrMFANotConfigured, "MFA service not configured")
TOLVIA_DEFINE_ERROR(ErrNoAccessToken, "access token not available — please log in again")
// An authenticator code is six digits; anything else never reaches the pool.
TOLVIA_DEFINE_ERROR(ErrMFACodeShape, base::Invalid("code"), "El código debe tener 6 dígitos")

bool IsSixDigitCode(const std::string& code) {
  // Compares with '0' and '9' directly, so the result depends on neither the locale nor the sign
  // of char. The size is in bytes: "12345" fails on length and "12 456" on the space.
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A sign-in's answer: the tokens, or the challenge with its session.
base::Result<base::Json> Encoded(base::Result<ports::AuthenticationResult> signed_in) {
  // A challenge is not an error here: it takes the success path, with the challenge and session
  // fields telling the page which step comes next.
  if (!signed_in) return base::Fail(signed_in.error());
  return dto::ToJson(dto::LoginResponse{signed_in->access_token, signed_in->id_token, signed_in->expires_in,
                                        signed_in->challenge, signed_in->session});
}

}  // namespace

// --- AppRefresher ---------------------------------------------------------------

AppRefresher::AppRefresher(AppRefresh app, std::shared_ptr<CredentialsRefresher> provider)
    : app_(std::move(app)), provider_(std::move(provider)) {}

// The app's own function takes precedence, and the provider is then not called at all. With
// neither set there is nothing to refresh, and the answer is success.
base::Status AppRefresher::RefreshCredentials(const base::Context& ctx, const std::string& id_token) {
  if (app_) return app_(ctx, id_token);
  if (!provider_) return base::Ok();
  return provider_->RefreshCredentials(ctx, id_token);
}

// Clearing goes to the provider alone, even when the app's function does the refreshing.
void AppRefresher::ClearCredentials() {
  if (provider_) provider_->ClearCredentials();
}

// --- AuthController -------------------------------------------------------------

AuthController::AuthController(AuthControllerDeps deps)
    : d_(std::move(deps)) {
  // The other methods use the session store without a null check, so a default is filled in here
  // when the caller gave none.
  if (!d_.session) d_.session = ports::ProcessSessionStore();
}

// A failed read gives the same empty string as a missing use case, so a community name can be
// blank in an answer but never makes the call fail.
std::string AuthController::TenantName(const base::Context& ctx, const std::string& tenant_id) const {
  if (!d_.get_tenant) return "";
  auto community = d_.get_tenant->Execute(ctx, tenant_id);
  return community ? community->Name() : std::string();
}

// The lambda holds input by reference, and the callers pass a temporary, so the work must finish
// before this method returns. No access wrapper is passed, since nobody is signed in yet at these
// steps.
base::Result<base::Json> AuthController::SignInCall(const application::auth::SignInInput& input) {
  return RunUnguardedCall(*this, kDefaultDeadline,
                          [&](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
                            if (!d_.sign_in) return base::Fail(application::auth::ErrLoginNotConfigured());
                            return Encoded(d_.sign_in->Execute(ctx, input));
                          },
                          "");
}

base::Result<base::Json> AuthController::Login(const std::string& email, const std::string& password) {
  // The third field carries the secret of the step: the password here, the new password or the MFA
  // code in the two methods below. The session is empty because no challenge has been issued yet.
  return SignInCall({SignInStep::kPassword, email, password, ""});
}

base::Result<base::Json> AuthController::RespondToNewPassword(const std::string& email,
                                                              const std::string& new_password,
                                                              const std::string& session) {
  return SignInCall({SignInStep::kNewPassword, email, new_password, session});
}

base::Result<base::Json> AuthController::RespondToMFA(const std::string& email, const std::string& code,
                                                      const std::string& session) {
  return SignInCall({SignInStep::kMFACode, email, code, session});
}

std::map<std::string, std::string> AuthController::TenantNames(const base::Context& ctx,
                                                               const std::vector<std::string>& tenant_ids) const {
  std::map<std::string, std::string> names;
  // Every id gets an entry before any read, so callers may use at() on the result even when a name
  // could not be read. Repeated ids fall together: A, B, A leaves two entries and two reads.
  for (const auto& id : tenant_ids) names.emplace(id, std::string());
  if (!d_.get_tenant) return names;
  // Each community read once, all of them at the same time.
  std::vector<std::string> distinct;
  for (const auto& [id, name] : names) distinct.push_back(id);
  std::vector<std::string> found(distinct.size());
  // A single name is read on the calling thread, which saves starting one. With no ids the other
  // branch starts no threads and the map stays empty.
  if (distinct.size() == 1) {
    found[0] = TenantName(ctx, distinct[0]);
  } else {
    // The threads join when this block ends, so found is complete before it is read below. Each
    // thread writes only its own element and the vector is never resized, so no lock is needed.
    std::vector<std::jthread> reads;
    reads.reserve(distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
      reads.emplace_back([&, i] { base::RunGuarded("community name read failed", [&] { found[i] = TenantName(ctx, distinct[i]); }); });
    }
  }
  for (std::size_t i = 0; i < distinct.size(); ++i) names[distinct[i]] = std::move(found[i]);
  return names;
}

base::Result<base::Json> AuthController::GetProfile(const base::Request& request) {
  // The name of the community the session works on is read while the access
  // check runs, with the signed-in session's own keys: the check admits the
  // call there unless the membership changed, and then the name is read after
  // it like the others.
  const std::string expected = d_.session->GetActiveTenant();
  std::future<std::string> expected_name;
  // The early read needs a use case, a community to look up and a token to read it with. Without
  // one of them the future stays invalid, and valid() below sends the name down the ordinary path.
  if (d_.get_tenant && !expected.empty() && !d_.session->GetToken().empty()) {
    // The call's own context does not exist until RunCall makes it, so this read gets a separate
    // one with the same deadline and the session's token.
    auto [ctx, release] = base::WithTimeout(ports::WithToken(ParentContext(), d_.session->GetToken()), kDefaultDeadline);
    // The async policy starts the read at once instead of possibly leaving it until get(). The
    // context and release are copied because the thread outlives this block. If the name is never
    // collected, the future's destructor still waits for the thread, so this is not used after
    // GetProfile returns.
    expected_name = std::async(std::launch::async, [this, ctx = ctx, release = release, expected] {
      std::string name;
      base::RunGuarded("community name read failed", [&] { name = TenantName(ctx, expected); });
      release();
      return name;
    });
  }
  return RunCall(*this, kDefaultDeadline, d_.auth,
             [this, &expected, &expected_name](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
               auto member = ports::StaffFrom(ctx);
               if (!member) return base::Fail(ports::ErrForbidden());
               // Every membership of the e-mail: those the access wrapper read to
               // admit this call, else read here.
               std::shared_ptr<const std::vector<domain::entity::Staff>> memberships;
               // A failed read leaves memberships null, and the profile is then answered with an
               // empty community list instead of an error.
               if (d_.staff_repo) {
                 memberships = ports::MembershipsFrom(ctx);
                 if (!memberships) {
                   if (auto read = d_.staff_repo->FindMembershipsByEmail(ctx, member->Email())) {
                     memberships = std::make_shared<const std::vector<domain::entity::Staff>>(std::move(*read));
                   }
                 }
               }
               std::vector<std::string> ids;
               // The early name counts only if the check admitted the call in the same community.
               // With expected A and memberships in A and B, admission in A leaves just B to read;
               // admission in B makes ids B, A, B and the early result is not used.
               const bool read_before = expected_name.valid() && member->TenantID() == expected;
               if (!read_before) ids.push_back(member->TenantID());
               if (memberships) {
                 for (const auto& m : *memberships) {
                   if (!read_before || m.TenantID() != expected) ids.push_back(m.TenantID());
                 }
               }
               std::map<std::string, std::string> names = TenantNames(ctx, ids);
               // Taken after the other reads, so they run alongside it. This also adds the entry
               // for the expected community, which was left out of ids and which at() needs below.
               if (read_before) names[expected] = expected_name.get();
               dto::StaffResponse out{member->Name(), member->Email(), member->Role().String(),
                                      member->Status().String(), names.at(member->TenantID()),
                                      {}, member->TenantID()};
               if (memberships) {
                 for (const auto& m : *memberships) {
                   // The last field marks the community that admitted this call, not the one the
                   // session expected, so the two differ when the membership changed.
                   out.communities.push_back(dto::CommunityResponse{
                       m.TenantID(), names.at(m.TenantID()), m.Role().String(), m.Status().String(),
                       m.TenantID() == member->TenantID()});
                 }
               }
               return dto::ToJson(out);
             },
             request);
}

// Success also means d_.mfa is set, which is why the MFA methods use it without checking again.
// Call this before touching d_.mfa.
base::Result<std::string> AuthController::MFAAccessToken() const {
  if (!d_.mfa) return base::Fail(ErrMFANotConfigured());
  std::string token = d_.session->GetAccessToken();
  if (token.empty()) return base::Fail(ErrNoAccessToken());
  return token;
}

base::Result<base::Json> AuthController::AssociateMFA(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, d_.auth,
             [this](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
               TOLVIA_TRY_ASSIGN(auto token, MFAAccessToken());
               auto secret = d_.mfa->AssociateMFAToken(ctx, token);
               if (!secret) return base::Fail(base::Wrap(secret.error(), "MFA association failed"));
               return base::Json{{"secretCode", *secret}};
             },
             request);
}

base::Result<base::Json> AuthController::VerifyMFA(const std::string& code) {
  return RunUnguardedCall(*this, kDefaultDeadline,
                      [&](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
                        // The token comes before the code's shape, so a caller without a session
                        // is told to log in again even if the code is malformed.
                        TOLVIA_TRY_ASSIGN(auto token, MFAAccessToken());
                        if (!IsSixDigitCode(code)) return base::Fail(ErrMFACodeShape());
                        if (auto st = d_.mfa->VerifyMFAToken(ctx, token, code); !st) {
                          return base::Fail(base::Wrap(st.error(), "MFA verification failed"));
                        }
                        // MFA is switched on only after the pool has accepted a code. If this
                        // second step fails, the call reports an error although the code was
                        // accepted.
                        if (auto st = d_.mfa->EnableMFA(ctx, token); !st) {
                          return base::Fail(base::Wrap(st.error(), "MFA activation failed"));
                        }
                        return base::Json{{"status", "enabled"}};
                      },
                      "");
}

base::Result<base::Json> AuthController::GetMFAStatus(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, d_.auth,
             [this](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
               TOLVIA_TRY_ASSIGN(auto token, MFAAccessToken());
               auto status = d_.mfa->GetMFAStatus(ctx, token);
               if (!status) return base::Fail(base::Wrap(status.error(), "MFA status check failed"));
               return base::Json{{"enabled", status->enabled}, {"preferredMfa", status->preferred_mfa}};
             },
             request);
}

base::Result<base::Json> AuthController::DisableMFA(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, d_.auth,
             [this](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
               TOLVIA_TRY_ASSIGN(auto token, MFAAccessToken());
               if (auto st = d_.mfa->DisableMFA(ctx, token); !st) {
                 return base::Fail(base::Wrap(st.error(), "MFA deactivation failed"));
               }
               return base::Json{{"status", "disabled"}};
             },
             request);
}

// Answers success even when no sign-out use case is configured, and runs without the access
// wrapper.
base::Result<base::Json> AuthController::Logout(const std::string& id_token) {
  if (d_.sign_out) d_.sign_out->Execute(id_token);
  return Success();
}

std::shared_ptr<AuthController> NewAuthController(AuthControllerDeps deps) {
  return std::make_shared<AuthController>(std::move(deps));
}

// Each handler holds a shared pointer to the controller, so the bound object keeps it alive.
shell::BoundObject BindAuthController(std::shared_ptr<AuthController> controller) {
  shell::BoundObject object("AuthController");
  // Checks the count first, then each argument in order, and fails on the first that is not a
  // string. The handlers can therefore index up to count without further checks.
  auto strings = [](const base::Json& args, std::size_t count,
                    const std::string& where) -> base::Result<std::vector<std::string>> {
    TOLVIA_TRY(shell::ExpectArgCount(args, count, where));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
      TOLVIA_TRY_ASSIGN(auto s, shell::StringArg(args, i, where));
      out.push_back(std::move(s));
    }
    return out;
  };
  object.Add("Login", [controller, strings](const base::Json& args) -> base::Result<base::Json> {
    TOLVIA_TRY_ASSIGN(auto a, strings(args, 2, "AuthController.Login"));
    return controller->Login((a)[0], (a)[1]);
  });
  object.Add("RespondToNewPassword", [controller, strings](const base::Json& args) -> base::Result<base::Json> {
    // The order is fixed by position: e-mail, new password, then the session from the challenge.
    TOLVIA_TRY_ASSIGN(auto a, strings(args, 3, "AuthController.RespondToNewPassword"));
    return controller->RespondToNewPassword((a)[0], (a)[1], (a)[2]);
  });
  object.Add("RespondToMFA", [controller, strings](const base::Json& args) -> base::Result<base::Json> {
    TOLVIA_TRY_ASSIGN(auto a, strings(args, 3, "AuthController.RespondToMFA"));
    return controller->RespondToMFA((a)[0], (a)[1], (a)[2]);
  });
  BindRequest(object, controller, "GetProfile", &AuthController::GetProfile);
  BindRequest(object, controller, "AssociateMFA", &AuthController::AssociateMFA);
  object.Add("VerifyMFA", [controller, strings](const base::Json& args) -> base::Result<base::Json> {
    TOLVIA_TRY_ASSIGN(auto a, strings(args, 1, "AuthController.VerifyMFA"));
    return controller->VerifyMFA((a)[0]);
  });
  BindRequest(object, controller, "GetMFAStatus", &AuthController::GetMFAStatus);
  BindRequest(object, controller, "DisableMFA", &AuthController::DisableMFA);
  // Logout takes nothing, or {"token"}: the ID token of the page that signs out.
  object.Add("Logout", [controller](const base::Json& args) -> base::Result<base::Json> {
    std::string token;
    // Lenient, unlike the other handlers: [{"token": "abc"}] passes "abc", while [], ["abc"] or a
    // token that is not a string passes an empty one and still signs out. The emptiness test must
    // come before args[0].
    if (args.is_array() && !args.empty() && args[0].is_object()) {
      if (auto t = args[0].find("token"); t != args[0].end() && t->is_string()) token = t->get<std::string>();
    }
    return controller->Logout(token);
  });
  return object;
}

}  // namespace tolvia::adapters::controller
