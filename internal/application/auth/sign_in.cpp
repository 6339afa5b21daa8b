#include "internal/application/auth/sign_in.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "internal/application/invitation/invitation.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/session_store.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/base/jwt.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/version/version.hpp"

namespace tolvia::application::auth {

TOLVIA_DEFINE_ERROR(ErrLoginNotConfigured, "cognito login client not configured")

namespace {

TOLVIA_DEFINE_ERROR(ErrPasswordPolicyMessage, kPasswordPolicyMessage)
// A challenge answered with a session the pool does not know: the sign-in
// pages' own words for a challenge without its session.
TOLVIA_DEFINE_ERROR(ErrNoNewPasswordSession, base::Unauthenticated(), "No se inició una sesión de cambio de contraseña")
TOLVIA_DEFINE_ERROR(ErrNoMFASession, base::Unauthenticated(), "No hay una sesión MFA activa")
TOLVIA_DEFINE_ERROR(ErrClockSkew, base::Unauthenticated(),
                    "sign-in refused: this computer's clock differs from the sign-in service's by more than 5 minutes")

// How far the machine's clock may stray from the sign-in service's: the token
// verifier's allowance for the time claims.
constexpr std::chrono::minutes kClockAllowance{5};
// How long the version record written beside a sign-in may take.
constexpr std::chrono::seconds kVersionRecordDeadline{30};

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

struct SignIn::ActiveChoice {
  std::string tenant_id;
  std::optional<domain::entity::Staff> first;
};

SignInUseCase::~SignInUseCase() = default;

SignIn::SignIn(SignInDeps deps) : d_(std::move(deps)) {
  if (!d_.session) d_.session = ports::ProcessSessionStore();
  if (!d_.logger) d_.logger = base::log::Default();
}

SignIn::~SignIn() = default;

base::Result<ports::AuthenticationResult> SignIn::Execute(const base::Context& ctx, const SignInInput& input) {
  if (!d_.login) return base::Fail(ErrLoginNotConfigured());
  TOLVIA_TRY_ASSIGN(auto pool, AtThePool(ctx, input));
  return Answer(ctx, input, std::move(pool));
}

base::Result<ports::AuthenticationResult> SignIn::AtThePool(const base::Context& ctx, const SignInInput& in) {
  switch (in.step) {
    case SignInStep::kPassword: {
      auto res = d_.login->Login(ctx, in.email, in.secret);
      if (res) return res;
      d_.logger->Error("login failed", {{"error", res.error()}});
      if (base::Is(res.error(), ports::ErrUnauthenticated())) {
        return base::Fail(ports::SessionEnded(res.error(), ports::session_end::kCredentials));
      }
      if (base::Is(res.error(), ports::ErrTooManyLoginAttempts())) return base::Fail(res.error());
      return base::Fail(base::Wrap(res.error(), "login failed"));
    }
    case SignInStep::kNewPassword: {
      auto res = d_.login->RespondToNewPassword(ctx, in.email, in.secret, in.session);
      if (res) return res;
      d_.logger->Error("password change failed", {{"error", res.error()}});
      if (base::Is(res.error(), ports::ErrPasswordPolicy())) return base::Fail(ErrPasswordPolicyMessage());
      if (base::Is(res.error(), ports::ErrChallengeSessionUnknown())) return base::Fail(ErrNoNewPasswordSession());
      return base::Fail(base::Wrap(res.error(), "password change failed"));
    }
    case SignInStep::kMFACode:
      break;
  }
  auto res = d_.login->RespondToMFA(ctx, in.email, in.secret, in.session);
  if (res) return res;
  if (base::Is(res.error(), ports::ErrChallengeSessionUnknown())) return base::Fail(ErrNoMFASession());
  return base::Fail(base::Wrap(res.error(), "MFA verification failed"));
}

base::Result<ports::AuthenticationResult> SignIn::Answer(const base::Context& ctx, const SignInInput& input,
                                                         ports::AuthenticationResult pool) {
  // A challenge (on the password step) carries its session only.
  if (input.step == SignInStep::kPassword && !pool.challenge.empty()) {
    ports::AuthenticationResult challenge;
    challenge.challenge = std::move(pool.challenge);
    challenge.session = std::move(pool.session);
    return challenge;
  }
  if (pool.id_token.empty()) return pool;
  return Complete(ctx, input.step, input.email, std::move(pool),
                  input.step == SignInStep::kNewPassword ? input.secret : std::string());
}

base::Result<ports::AuthenticationResult> SignIn::Complete(const base::Context& call_ctx, SignInStep step,
                                                           const std::string& email,
                                                           ports::AuthenticationResult tokens,
                                                           const std::string& new_password) {
  const base::Context ctx = ports::WithToken(call_ctx, tokens.id_token);

  // A machine clock that disagrees with the pool's ends the sign-in here.
  if (auto offset = ClockOffsetSeconds(tokens.id_token);
      offset && std::llabs(*offset) > std::chrono::seconds(kClockAllowance).count()) {
    d_.logger->Error("sign-in refused: the machine's clock differs from the sign-in service's",
                     {{"offsetSeconds", *offset}});
    return base::Fail(ports::SessionEnded(ErrClockSkew(), ports::session_end::kClock));
  }
  TOLVIA_TRY(ObtainKeys(ctx, step, tokens.id_token));
  // First sign-in with a temporary password: the pending invitation becomes a
  // membership before the active community is chosen.
  if (step == SignInStep::kNewPassword) AcceptInvitation(call_ctx, ctx, email, new_password, tokens);

  // The active community; a refusal drops the keys obtained above. Having no
  // active membership is the member's answer; anything else is a failed step.
  auto choice = SelectActiveTenant(ctx, email);
  if (!choice) {
    if (!base::Is(choice.error(), ports::ErrForbidden())) {
      d_.logger->Warn("active community lookup failed", {{"error", choice.error()}});
    }
    DropKeys();
    return base::Fail(choice.error());
  }

  // The session, all of it at once (the active community with the tokens).
  d_.session->SignIn(tokens.id_token, tokens.access_token, choice->tenant_id);

  // The version record (never fails the sign-in), written beside the answer:
  // nothing of the sign-in waits for it. The first membership was read just
  // above: the record starts from it.
  if (d_.recorder) {
    RecordVersionInBackground(
        ctx, staff::RecordVersionInput{email, version::CurrentVersion(), CurrentPlatform(), std::move(choice->first)});
  }
  tokens.challenge.clear();
  tokens.session.clear();
  return tokens;
}

base::Status SignIn::ObtainKeys(const base::Context& ctx, SignInStep step, const std::string& id_token) {
  if (!d_.refresher) return base::Ok();
  auto st = d_.refresher->RefreshCredentials(ctx, id_token);
  if (st) return base::Ok();
  d_.logger->Error(step == SignInStep::kMFACode ? "identity pool credential exchange failed after MFA"
                                      : "identity pool credential exchange failed",
                   {{"error", st.error()}});
  DropKeys();
  switch (step) {
    case SignInStep::kPassword: {
      // The interface words it by the reason; the other two roads' texts are
      // the person's own sentences and say more (a password already changed).
      const base::Error failed =
          Prefixed(st.error(), "login failed: could not obtain AWS credentials — check your internet connection: ");
      return base::Fail(base::WithKind(
          failed, base::ErrorKind{failed.Code(), {}, std::string(ports::sign_in_refusal::kKeysUnavailable)}));
    }
    case SignInStep::kNewPassword:
      return base::Fail(Prefixed(st.error(),
                                 "Tu contraseña se cambió correctamente, pero no se pudo iniciar la sesión — "
                                 "revisa tu conexión a internet e inicia sesión nuevamente con tu NUEVA "
                                 "contraseña: "));
    case SignInStep::kMFACode:
      break;
  }
  return base::Fail(Prefixed(st.error(),
                             "Tu código de verificación se validó correctamente, pero no se pudo iniciar "
                             "la sesión — revisa tu conexión a internet e inicia sesión nuevamente: "));
}

void SignIn::AcceptInvitation(const base::Context& call_ctx, const base::Context& ctx, const std::string& email,
                              const std::string& new_password, ports::AuthenticationResult& tokens) {
  if (!d_.accept_invitation_on_first_login) return;
  if (auto st = d_.accept_invitation_on_first_login->Execute(
          ctx, invitation::AcceptInvitationOnFirstLoginInput{email, AccountTenant(tokens.id_token)});
      !st) {
    d_.logger->Error("accept invitation on first login failed", {{"error", st.error()}});
  }
  // An account that got its role group only now (from the accepted
  // invitation's membership) holds a token issued without it, which every
  // later call's access check would refuse: the new password signs in once
  // more for a token that carries the group.
  if (new_password.empty() || HasRoleGroup(tokens.id_token)) return;
  auto again = d_.login->Login(call_ctx, email, new_password);
  if (again && !again->id_token.empty()) {
    tokens.id_token = again->id_token;
    tokens.access_token = again->access_token;
    tokens.expires_in = again->expires_in;
  } else if (!again) {
    d_.logger->Warn("sign-in again for the new role group failed", {{"error", again.error()}});
  }
}

base::Result<SignIn::ActiveChoice> SignIn::SelectActiveTenant(const base::Context& ctx, const std::string& email) {
  if (!d_.staff_repo) return ActiveChoice{};
  TOLVIA_TRY_ASSIGN(auto memberships, d_.staff_repo->FindMembershipsByEmail(ctx, email));
  for (const auto& m : memberships) {
    if (m.Status() == domain::entity::kStaffStatusActive) return ActiveChoice{m.TenantID(), memberships.front()};
  }
  return base::Fail(ports::ErrForbidden());
}

void SignIn::DropKeys() {
  if (d_.refresher) d_.refresher->ClearCredentials();
}

void SignIn::RecordVersionInBackground(const base::Context& call, staff::RecordVersionInput input) {
  auto recorder = d_.recorder;
  auto [ctx, release] = base::WithTimeout(ports::DetachedWithToken(call), kVersionRecordDeadline);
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

std::shared_ptr<SignIn> NewSignIn(SignInDeps deps) { return std::make_shared<SignIn>(std::move(deps)); }

}  // namespace tolvia::application::auth
