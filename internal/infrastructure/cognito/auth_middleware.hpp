#pragma once
// The access wrapper in front of every bound call that needs a signed-in user.
// It takes the caller's ID token (the session store's, else the request's
// "token"), verifies it, resolves the caller's active membership, checks the role
// against the roles this wrapper admits, and only then runs the handler with a
// context carrying "token", "tenant_id", "role" and "staff" (context_keys.hpp).
//
//   no token / unreadable request / token fails verification -> "unauthenticated"
//   membership lookup fails                                  -> the store's error
//   no membership, inactive membership, role not admitted    -> "forbidden"
//
// A refusal that ends a session the caller had says why in its kind's field
// (session_store.hpp): an expired token ("expired"), a request token whose
// session was signed out ("signed_out") or taken by a later sign-in
// ("replaced": the request names another token than the session's), a
// membership gone or inactive ("withdrawn"), a role not admitted ("role"). The
// texts stay "unauthenticated" and "forbidden". A request without a token runs
// as the session's user.

#include <memory>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/handler.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::domain::repository {
class StaffRepository;
}
namespace tolvia::application::ports {
class SessionStore;
}

namespace tolvia::infrastructure::cognito {

class CognitoVerifier;
using application::ports::SessionStore;
struct Claims;

using AllowedRoles = std::vector<domain::entity::StaffRole>;

// Nothing when "role" holds a StaffRole that is "admin" or "treasurer" and one of
// `allowed`; ErrForbidden() otherwise (a missing value included).
base::Status Authorize(const base::Context& ctx, const AllowedRoles& allowed);

// The caller's membership in the session's active community, else the first
// membership (which then becomes the active community); it must be "active".
base::Result<domain::entity::Staff> ResolveActiveMembership(const base::Context& ctx,
                                                            domain::repository::StaffRepository& staff_repo,
                                                            SessionStore& session, const Claims& claims);
// The same choice among memberships already read (ordered by community id).
base::Result<domain::entity::Staff> PickActiveMembership(const std::vector<domain::entity::Staff>& memberships,
                                                         SessionStore& session);

class AuthMiddleware final : public base::HandlerWrapper {
 public:
  // Any collaborator may be null: without a verifier every call is
  // unauthenticated; without a staff repository every admitted token fails with
  // "staff repository not configured"; without a session store the process-wide
  // one is used.
  AuthMiddleware(std::shared_ptr<const CognitoVerifier> verifier,
                 std::shared_ptr<domain::repository::StaffRepository> staff_repo, AllowedRoles allowed_roles,
                 std::shared_ptr<SessionStore> session = nullptr);

  base::Handler Wrap(base::Handler next) const override;

  const AllowedRoles& allowed_roles() const { return allowed_roles_; }
  const std::shared_ptr<SessionStore>& session() const { return session_; }

 private:
  std::shared_ptr<const CognitoVerifier> verifier_;
  std::shared_ptr<domain::repository::StaffRepository> staff_repo_;
  AllowedRoles allowed_roles_;
  std::shared_ptr<SessionStore> session_;
};

std::shared_ptr<AuthMiddleware> NewAuthMiddleware(std::shared_ptr<const CognitoVerifier> verifier,
                                                  std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                                                  AllowedRoles allowed_roles,
                                                  std::shared_ptr<SessionStore> session = nullptr);

}  // namespace tolvia::infrastructure::cognito
