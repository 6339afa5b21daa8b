#include "internal/adapters/controller/auth_controller.hpp"

#include <algorithm>

#include "internal/adapters/dto/auth_dto.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/application/tenant/get_tenant.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/session_store.hpp"
#include "internal/base/jwt.hpp"
#include "internal/base/time.hpp"
#include "internal/version/version.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "internal/base/thread_group.hpp"

namespace tolvia::adapters::controller {

namespace {

namespace ports = application::ports;

TOLVIA_DEFINE_ERROR(ErrLoginNotConfigured, "cognito login client not configured")
TOLVIA_DEFINE_ERROR(ErrMFANotConfigured, "MFA service not configured")
TOLVIA_DEFINE_ERROR(ErrNoAccessToken, "access token not available — please log in again")
TOLVIA_DEFINE_ERROR(ErrPasswordPolicyMessage, kPasswordPolicyMessage)
// A challenge answered with a session the pool does not know: the sign-in
// pages' own words for a challenge without its session.
TOLVIA_DEFINE_ERROR(ErrNoNewPasswordSession, base::Unauthenticated(), "No se inició una sesión de cambio de contraseña")
TOLVIA_DEFINE_ERROR(ErrNoMFASession, base::Unauthenticated(), "No hay una sesión MFA activa")
// An authenticator code is six digits; anything else never reaches the pool.
TOLVIA_DEFINE_ERROR(ErrMFACodeShape, base::Invalid("code"), "El código debe tener 6 dígitos")

bool IsSixDigitCode(const std::string& code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TOLVIA_DEFINE_ERROR(ErrClockSkew, base::Unauthenticated(),
                    "sign-in refused: this computer's clock differs from the sign-in service's by more than 5 minutes")

// How far the machine's clock may stray from the sign-in service's: the token
// verifier's allowance for the time claims.
constexpr std::chrono::minutes kClockAllowance{5};

// A fresh ID token was issued by the pool just now ("iat"): a clock that differs
// from that by more than the allowance makes every later verification fail (an
// "expired" or not yet valid token) and every signed request look stale, so the
// sign-in is refused at once, saying why. The token is read, not verified: it
// came straight from the pool on this very call. Answers how many seconds the
// machine's clock is ahead of the pool's (behind: negative), or nothing for a
// token without a readable "iat" (left to the verifier).
std::optional<long long> ClockOffsetSeconds(const std::string& id_token) {
  const auto claims = base::ReadJWTClaims(id_token);
  if (!claims) return std::nullopt;
  const auto iat = claims->find("iat");
  if (iat == claims->end() || !iat->is_number()) return std::nullopt;
  const double issued = iat->get<double>();
  if (!std::isfinite(issued) || std::fabs(issued) > 1e11) return std::nullopt;
  return base::UnixSeconds(base::Now()) - static_cast<long long>(issued);
}

// True when the token's first "cognito:groups" entry is a staff role, as the
// access check demands. Read, not verified: it came straight from the pool.
bool HasRoleGroup(const std::string& id_token) {
  const auto claims = base::ReadJWTClaims(id_token);
  if (!claims) return false;
  const auto groups = claims->find("cognito:groups");
  if (groups == claims->end() || !groups->is_array() || groups->empty() || !(*groups)[0].is_string()) {
    return false;
  }
  return domain::entity::StaffRole((*groups)[0].get<std::string>()).Valid();
}

// The community the signed-in account was made for ("custom:tenant_id" of a
// fresh ID token; read, not verified: it came straight from the pool), or "".
std::string AccountTenant(const std::string& id_token) {
  const auto claims = base::ReadJWTClaims(id_token);
  if (!claims) return "";
  const auto tenant = claims->find("custom:tenant_id");
  if (tenant == claims->end() || !tenant->is_string()) return "";
  return tenant->get<std::string>();
}

// "prefix" followed directly by the cause's text, keeping the cause reachable.
base::Error Prefixed(const base::Error& cause, const std::string& prefix) {
  return base::WrapText(cause, prefix + cause.Text());
}

}  // namespace

std::string CurrentPlatform() {
#if defined(_WIN32)
  std::string os = "windows";
#elif defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "/amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "/arm64";
#else
  return os + "/unknown";
#endif
}

// --- AppRefresher ---------------------------------------------------------------

AppRefresher::AppRefresher(AppRefresh app, std::shared_ptr<CredentialsRefresher> provider)
    : app_(std::move(app)), provider_(std::move(provider)) {}

base::Status AppRefresher::RefreshCredentials(const base::Context& ctx, const std::string& id_token) {
  if (app_) return app_(ctx, id_token);
  if (!provider_) return base::Ok();
  return provider_->RefreshCredentials(ctx, id_token);
}

void AppRefresher::ClearCredentials() {
  if (provider_) provider_->ClearCredentials();
}

// --- AuthController -------------------------------------------------------------

AuthController::AuthController(AuthControllerDeps deps)
    : d_(std::move(deps)), log_(NewLoggingMiddleware(d_.logger)) {
  if (!d_.session) d_.session = ports::ProcessSessionStore();
}

void AuthController::EndSession() {
  d_.session->Clear();
  DropKeys();
}

void AuthController::DropKeys() {
  if (d_.refresher) d_.refresher->ClearCredentials();
}

std::string AuthController::TenantName(const base::Context& ctx, const std::string& tenant_id) const {
  if (!d_.get_tenant) return "";
  auto community = d_.get_tenant->Execute(ctx, tenant_id);
  return community ? community->Name() : std::string();
}

base::Result<base::Json> AuthController::Login(const std::string& email, const std::string& password) {
  return RunUnguardedCall(*this, kDefaultDeadline,
                      [&](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
                        if (!d_.login) return base::Fail(ErrLoginNotConfigured());
                        auto res = d_.login->Login(ctx, email, password);
                        if (!res) {
                          log_.logger()->Error("login failed", {{"error", res.error()}});
                          if (base::Is(res.error(), ports::ErrUnauthenticated())) {
                            return base::Fail(ports::SessionEnded(res.error(), ports::session_end::kCredentials));
                          }
                          if (base::Is(res.error(), ports::ErrTooManyLoginAttempts())) return base::Fail(res.error());
                          return base::Fail(base::Wrap(res.error(), "login failed"));
                        }
                        if (!res->challenge.empty()) {
                          return dto::ToJson(dto::LoginResponse{"", "", 0, res->challenge, res->session});
                        }
                        if (!res->id_token.empty()) {
                          return Complete(ctx, Road::kLogin, email, res->id_token, res->access_token,
                                          res->expires_in);
                        }
                        return dto::ToJson(dto::LoginResponse{res->access_token, res->id_token, res->expires_in,
                                                              res->challenge, res->session});
                      },
                      "");
}

base::Result<base::Json> AuthController::RespondToNewPassword(const std::string& email,
                                                              const std::string& new_password,
                                                              const std::string& session) {
  return RunUnguardedCall(*this, kDefaultDeadline,
                      [&](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
                        if (!d_.login) return base::Fail(ErrLoginNotConfigured());
                        auto res = d_.login->RespondToNewPassword(ctx, email, new_password, session);
                        if (!res) {
                          log_.logger()->Error("password change failed", {{"error", res.error()}});
                          if (base::Is(res.error(), ports::ErrPasswordPolicy())) {
                            return base::Fail(ErrPasswordPolicyMessage());
                          }
                          if (base::Is(res.error(), ports::ErrChallengeSessionUnknown())) {
                            return base::Fail(ErrNoNewPasswordSession());
                          }
                          return base::Fail(base::Wrap(res.error(), "password change failed"));
                        }
                        if (!res->id_token.empty()) {
                          return Complete(ctx, Road::kNewPassword, email, res->id_token, res->access_token,
                                          res->expires_in, new_password);
                        }
                        return dto::ToJson(dto::LoginResponse{res->access_token, res->id_token, res->expires_in,
                                                              res->challenge, res->session});
                      },
                      "");
}

base::Result<base::Json> AuthController::RespondToMFA(const std::string& email, const std::string& code,
                                                      const std::string& session) {
  return RunUnguardedCall(*this, kDefaultDeadline,
                      [&](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
                        if (!d_.login) return base::Fail(ErrLoginNotConfigured());
                        auto res = d_.login->RespondToMFA(ctx, email, code, session);
                        if (!res && base::Is(res.error(), ports::ErrChallengeSessionUnknown())) {
                          return base::Fail(ErrNoMFASession());
                        }
                        if (!res) return base::Fail(base::Wrap(res.error(), "MFA verification failed"));
                        if (!res->id_token.empty()) {
                          return Complete(ctx, Road::kMFA, email, res->id_token, res->access_token,
                                          res->expires_in);
                        }
                        return dto::ToJson(dto::LoginResponse{res->access_token, res->id_token, res->expires_in,
                                                              res->challenge, res->session});
                      },
                      "");
}

base::Result<base::Json> AuthController::Complete(const base::Context& call_ctx, Road road,
                                                  const std::string& email, std::string id_token,
                                                  std::string access_token, std::int32_t expires_in,
                                                  const std::string& new_password) {
  const base::Context ctx = ports::WithToken(call_ctx, id_token);

  // 0. A machine clock that disagrees with the pool's ends the sign-in here.
  if (auto offset = ClockOffsetSeconds(id_token);
      offset && std::llabs(*offset) > std::chrono::seconds(kClockAllowance).count()) {
    log_.logger()->Error("sign-in refused: the machine's clock differs from the sign-in service's",
                         {{"offsetSeconds", *offset}});
    return base::Fail(ports::SessionEnded(ErrClockSkew(), ports::session_end::kClock));
  }

  // 1. The process's cloud keys, from this user's token.
  if (d_.refresher) {
    if (auto st = d_.refresher->RefreshCredentials(ctx, id_token); !st) {
      log_.logger()->Error(road == Road::kMFA ? "identity pool credential exchange failed after MFA"
                                              : "identity pool credential exchange failed",
                           {{"error", st.error()}});
      DropKeys();
      switch (road) {
        case Road::kLogin: {
          // The interface words it by the reason; the other two roads' texts are
          // the person's own sentences and say more (a password already changed).
          const base::Error failed = Prefixed(
              st.error(), "login failed: could not obtain AWS credentials — check your internet connection: ");
          return base::Fail(base::WithKind(
              failed, base::ErrorKind{failed.Code(), {}, std::string(ports::sign_in_refusal::kKeysUnavailable)}));
        }
        case Road::kNewPassword:
          return base::Fail(Prefixed(st.error(),
                                     "Tu contraseña se cambió correctamente, pero no se pudo iniciar la sesión — "
                                     "revisa tu conexión a internet e inicia sesión nuevamente con tu NUEVA "
                                     "contraseña: "));
        case Road::kMFA:
          return base::Fail(Prefixed(st.error(),
                                     "Tu código de verificación se validó correctamente, pero no se pudo iniciar "
                                     "la sesión — revisa tu conexión a internet e inicia sesión nuevamente: "));
      }
    }
  }

  // 2. First sign-in with a temporary password: the pending invitation becomes a
  // membership before the active community is chosen.
  if (road == Road::kNewPassword && d_.accept_invitation_on_first_login) {
    if (auto st = d_.accept_invitation_on_first_login->Execute(
            ctx, application::invitation::AcceptInvitationOnFirstLoginInput{email, AccountTenant(id_token)});
        !st) {
      log_.logger()->Error("accept invitation on first login failed", {{"error", st.error()}});
    }
    // An account that got its role group only now (from the accepted
    // invitation's membership) holds a token issued without it, which every
    // later call's access check would refuse: the new password signs in once
    // more for a token that carries the group.
    if (!new_password.empty() && !HasRoleGroup(id_token)) {
      auto again = d_.login->Login(call_ctx, email, new_password);
      if (again && !again->id_token.empty()) {
        id_token = again->id_token;
        access_token = again->access_token;
        expires_in = again->expires_in;
      } else if (!again) {
        log_.logger()->Warn("sign-in again for the new role group failed", {{"error", again.error()}});
      }
    }
  }

  // 3. The active community; a refusal drops the keys obtained above. Having no
  // active membership is the member's answer; anything else is a failed step.
  auto choice = SelectActiveTenant(ctx, email);
  if (!choice) {
    if (!base::Is(choice.error(), ports::ErrForbidden())) {
      log_.logger()->Warn("active community lookup failed", {{"error", choice.error()}});
    }
    DropKeys();
    return base::Fail(choice.error());
  }
  const std::vector<domain::entity::Staff>* memberships = &choice->memberships;

  // 4. The session, all of it at once (the active community with the tokens).
  d_.session->SignIn(id_token, access_token, choice->tenant_id);

  // 5. The version record (never fails the sign-in), written beside the
  // answer: nothing of the sign-in waits for it.
  if (d_.recorder) {
    // The first membership was read just above: the record starts from it.
    std::optional<domain::entity::Staff> first;
    if (!memberships->empty()) first = memberships->front();
    RecordVersionInBackground(ctx, application::staff::RecordVersionInput{email, version::CurrentVersion(),
                                                                          CurrentPlatform(), std::move(first)});
  }
  return dto::ToJson(dto::LoginResponse{access_token, id_token, expires_in, "", ""});
}

void AuthController::RecordVersionInBackground(const base::Context& call, application::staff::RecordVersionInput input) {
  auto recorder = d_.recorder;
  auto [ctx, release] = base::WithTimeout(ports::DetachedWithToken(call), kDefaultDeadline);
  std::jthread record([recorder, input = std::move(input), ctx = ctx, release = release] {
    base::RunGuarded("version record failed", [&] { recorder->Execute(ctx, input); });
    release();
  });
  std::jthread earlier;
  {
    std::lock_guard lock(background_mu_);
    earlier = std::exchange(version_record_, std::move(record));
  }
  // `earlier` (the record of a sign-in before, long done) is joined here.
}

base::Result<AuthController::ActiveChoice> AuthController::SelectActiveTenant(const base::Context& ctx,
                                                                            const std::string& email) {
  // Without the repository the access wrapper chooses on the first call.
  if (!d_.staff_repo) return ActiveChoice{};
  TOLVIA_TRY_ASSIGN(auto memberships, d_.staff_repo->FindMembershipsByEmail(ctx, email));
  for (const auto& m : memberships) {
    if (m.Status() == domain::entity::kStaffStatusActive) {
      std::string tenant_id = m.TenantID();
      return ActiveChoice{std::move(memberships), std::move(tenant_id)};
    }
  }
  return base::Fail(ports::ErrForbidden());
}

std::map<std::string, std::string> AuthController::TenantNames(const base::Context& ctx,
                                                               const std::vector<std::string>& tenant_ids) const {
  std::map<std::string, std::string> names;
  for (const auto& id : tenant_ids) names.emplace(id, std::string());
  if (!d_.get_tenant) return names;
  // Each community read once, all of them at the same time.
  std::vector<std::string> distinct;
  for (const auto& [id, name] : names) distinct.push_back(id);
  std::vector<std::string> found(distinct.size());
  if (distinct.size() == 1) {
    found[0] = TenantName(ctx, distinct[0]);
  } else {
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
  if (d_.get_tenant && !expected.empty() && !d_.session->GetToken().empty()) {
    auto [ctx, release] = base::WithTimeout(ports::WithToken(ParentContext(), d_.session->GetToken()), kDefaultDeadline);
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
               if (d_.staff_repo) {
                 memberships = ports::MembershipsFrom(ctx);
                 if (!memberships) {
                   if (auto read = d_.staff_repo->FindMembershipsByEmail(ctx, member->Email())) {
                     memberships = std::make_shared<const std::vector<domain::entity::Staff>>(std::move(*read));
                   }
                 }
               }
               std::vector<std::string> ids;
               const bool read_before = expected_name.valid() && member->TenantID() == expected;
               if (!read_before) ids.push_back(member->TenantID());
               if (memberships) {
                 for (const auto& m : *memberships) {
                   if (!read_before || m.TenantID() != expected) ids.push_back(m.TenantID());
                 }
               }
               std::map<std::string, std::string> names = TenantNames(ctx, ids);
               if (read_before) names[expected] = expected_name.get();
               dto::StaffResponse out{member->Name(), member->Email(), member->Role().String(),
                                      member->Status().String(), names.at(member->TenantID()),
                                      {}, member->TenantID()};
               if (memberships) {
                 for (const auto& m : *memberships) {
                   out.communities.push_back(dto::CommunityResponse{
                       m.TenantID(), names.at(m.TenantID()), m.Role().String(), m.Status().String(),
                       m.TenantID() == member->TenantID()});
                 }
               }
               return dto::ToJson(out);
             },
             request);
}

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
                        TOLVIA_TRY_ASSIGN(auto token, MFAAccessToken());
                        if (!IsSixDigitCode(code)) return base::Fail(ErrMFACodeShape());
                        if (auto st = d_.mfa->VerifyMFAToken(ctx, token, code); !st) {
                          return base::Fail(base::Wrap(st.error(), "MFA verification failed"));
                        }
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

base::Result<base::Json> AuthController::Logout(const std::string& id_token) {
  // A page whose session another sign-in took over signs out only itself: the
  // session that holds the process stays.
  if (!id_token.empty() && id_token != d_.session->GetToken()) return Success();
  d_.session->SignOut();
  EndSession();
  return Success();
}

std::shared_ptr<AuthController> NewAuthController(AuthControllerDeps deps) {
  return std::make_shared<AuthController>(std::move(deps));
}

shell::BoundObject BindAuthController(std::shared_ptr<AuthController> controller) {
  shell::BoundObject object("AuthController");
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
    if (args.is_array() && !args.empty() && args[0].is_object()) {
      if (auto t = args[0].find("token"); t != args[0].end() && t->is_string()) token = t->get<std::string>();
    }
    return controller->Logout(token);
  });
  return object;
}

}  // namespace tolvia::adapters::controller
