#include "internal/infrastructure/cognito/auth_middleware.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "internal/application/ports/job_owner.hpp"
#include "internal/base/json.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/session_store.hpp"
#include "internal/infrastructure/cognito/verifier.hpp"

namespace tolvia::infrastructure::cognito {

namespace session_end = application::ports::session_end;
using application::ports::SessionEnded;

namespace {

TOLVIA_DEFINE_ERROR(ErrNoStaffRepository, "staff repository not configured")

// The refusal of a token whose session ended in this process, or nothing.
std::optional<base::Error> EndedSession(const SessionStore& session, const std::string& token) {
  switch (session.EndOf(token)) {
    case application::ports::TokenEnd::kSignedOut:
      return SessionEnded(ErrUnauthenticated(), session_end::kSignedOut);
    case application::ports::TokenEnd::kReplaced:
      return SessionEnded(ErrUnauthenticated(), session_end::kReplaced);
    case application::ports::TokenEnd::kNone:
      break;
  }
  return std::nullopt;
}

// The "token" of the request object, read from the call's parsed request;
// nullopt when the request is not an object or its "token" is not a text.
std::optional<std::string> RequestToken(const base::Request& request) {
  const base::Json& parsed = request.Value();
  if (!parsed.is_object()) return std::nullopt;
  auto it = parsed.find("token");
  if (it == parsed.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

base::Status Authorize(const base::Context& ctx, const AllowedRoles& allowed) {
  const domain::entity::StaffRole* role = RoleFrom(ctx);
  if (!role) return base::Fail(ErrForbidden());
  if (!(*role == domain::entity::kStaffRoleAdmin) && !(*role == domain::entity::kStaffRoleTreasurer)) {
    return base::Fail(SessionEnded(ErrForbidden(), session_end::kRole));
  }
  if (std::find(allowed.begin(), allowed.end(), *role) == allowed.end()) {
    return base::Fail(SessionEnded(ErrForbidden(), session_end::kRole));
  }
  return base::Ok();
}

base::Result<domain::entity::Staff> ResolveActiveMembership(const base::Context& ctx,
                                                            domain::repository::StaffRepository& staff_repo,
                                                            SessionStore& session, const Claims& claims) {
  TOLVIA_TRY_ASSIGN(auto memberships, staff_repo.FindMembershipsByEmail(ctx, claims.email));
  return PickActiveMembership(memberships, session);
}

base::Result<domain::entity::Staff> PickActiveMembership(const std::vector<domain::entity::Staff>& memberships,
                                                         SessionStore& session) {
  if (memberships.empty()) return base::Fail(SessionEnded(ErrForbidden(), session_end::kWithdrawn));
  const std::string active = session.GetActiveTenant();
  const domain::entity::Staff* picked = nullptr;
  if (!active.empty()) {
    for (const domain::entity::Staff& m : memberships) {
      if (m.TenantID() == active) {
        picked = &m;
        break;
      }
    }
  }
  if (!picked) {
    picked = &memberships.front();
    session.SetActiveTenant(picked->TenantID());
  }
  if (!(picked->Status() == domain::entity::kStaffStatusActive)) {
    return base::Fail(SessionEnded(ErrForbidden(), session_end::kWithdrawn));
  }
  return *picked;
}

AuthMiddleware::AuthMiddleware(std::shared_ptr<const CognitoVerifier> verifier,
                               std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                               AllowedRoles allowed_roles, std::shared_ptr<SessionStore> session)
    : verifier_(std::move(verifier)),
      staff_repo_(std::move(staff_repo)),
      allowed_roles_(std::move(allowed_roles)),
      session_(session ? std::move(session) : ProcessSessionStore()) {}

base::Handler AuthMiddleware::Wrap(base::Handler next) const {
  // The guarded handler holds its own references, so it outlives this wrapper.
  return [verifier = verifier_, staff_repo = staff_repo_, allowed = allowed_roles_, session = session_,
          next = std::move(next)](const base::Context& ctx, const base::Request& request) -> base::Result<base::Json> {
    // The token and the number of the sign-in it belongs to, read together: what
    // this call starts belongs to that sign-in. The session's token is the
    // caller's. A request that names a token of a session that has ended
    // (signed out, or replaced by a later sign-in) is refused with that reason
    // instead of running as whoever signed in since.
    auto [token, number] = session->GetHeld();
    auto from_request = RequestToken(request);
    if (from_request && !from_request->empty()) {
      if (auto ended = EndedSession(*session, *from_request)) return base::Fail(*ended);
      if (!token.empty() && *from_request != token) {
        return base::Fail(SessionEnded(ErrUnauthenticated(), session_end::kReplaced));
      }
    }
    if (token.empty()) {
      if (!from_request || from_request->empty()) return base::Fail(ErrUnauthenticated());
      token = std::move(*from_request);
    }
    if (!verifier) return base::Fail(ErrUnauthenticated());
    auto claims = verifier->VerifyToken(ctx, token);
    if (!claims) {
      if (base::Is(claims.error(), ErrTokenExpired())) {
        return base::Fail(SessionEnded(ErrUnauthenticated(), session_end::kExpired));
      }
      return base::Fail(ErrUnauthenticated());
    }

    base::Context call = WithToken(ctx, token);
    call = application::ports::WithSession(call, application::ports::SessionMark(session, number));
    if (!staff_repo) return base::Fail(ErrNoStaffRepository());
    // The memberships read here go on with the call, so that a handler that
    // needs them all (the profile) does not read them again.
    TOLVIA_TRY_ASSIGN(auto memberships, staff_repo->FindMembershipsByEmail(call, claims->email));
    auto all = std::make_shared<const std::vector<domain::entity::Staff>>(std::move(memberships));
    TOLVIA_TRY_ASSIGN(auto membership, PickActiveMembership(*all, *session));

    auto staff = std::make_shared<const domain::entity::Staff>(std::move(membership));
    call = application::ports::WithMemberships(call, std::move(all));
    call = base::WithValue(call, kTenantIDKey, staff->TenantID());
    call = base::WithValue(call, kRoleKey, staff->Role());
    call = base::WithValue(call, kStaffKey, staff);
    TOLVIA_TRY(Authorize(call, allowed));
    if (!next) return base::Fail("handler not configured");
    return next(call, request);
  };
}

std::shared_ptr<AuthMiddleware> NewAuthMiddleware(std::shared_ptr<const CognitoVerifier> verifier,
                                                  std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                                                  AllowedRoles allowed_roles, std::shared_ptr<SessionStore> session) {
  return std::make_shared<AuthMiddleware>(std::move(verifier), std::move(staff_repo), std::move(allowed_roles),
                                          std::move(session));
}

}  // namespace tolvia::infrastructure::cognito
