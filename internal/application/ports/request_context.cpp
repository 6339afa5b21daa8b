/*
 * Stores and looks up the caller's identity as context values, each under its own key. Lookups
 * answer null for an absent value, so callers test before dereferencing.
 */
#include "internal/application/ports/request_context.hpp"

#include <utility>

#include "internal/domain/entity/staff.hpp"

namespace tolvia::application::ports {

TOLVIA_DEFINE_ERROR(ErrUnauthenticated, base::Unauthenticated(), "unauthenticated")

TOLVIA_DEFINE_ERROR(ErrForbidden, base::Forbidden(), "forbidden")

base::Context WithToken(const base::Context& parent, std::string token) {
  return base::WithValue(parent, kTokenKey, std::move(token));
}

const std::string* TokenFrom(const base::Context& ctx) { return ctx.Value<std::string>(kTokenKey); }

// Starting from the background context drops the call's deadline along with its tenant, role and
// staff; only the token is carried over. FollowUp then adds its own timeout.
base::Context DetachedWithToken(const base::Context& call) {
  base::Context detached = base::Background();
  if (const std::string* token = TokenFrom(call)) detached = WithToken(detached, *token);
  return detached;
}

const std::string* TenantIDFrom(const base::Context& ctx) {
  return ctx.Value<std::string>(kTenantIDKey);
}

const domain::entity::StaffRole* RoleFrom(const base::Context& ctx) {
  return ctx.Value<domain::entity::StaffRole>(kRoleKey);
}

// The context holds a shared pointer, so the lookup yields a pointer to it; returning a copy
// shares ownership of the record with the caller.
std::shared_ptr<const domain::entity::Staff> StaffFrom(const base::Context& ctx) {
  const auto* staff = ctx.Value<std::shared_ptr<const domain::entity::Staff>>(kStaffKey);
  return staff ? *staff : nullptr;
}

std::shared_ptr<const std::vector<domain::entity::Staff>> MembershipsFrom(const base::Context& ctx) {
  const auto* all = ctx.Value<std::shared_ptr<const std::vector<domain::entity::Staff>>>(kMembershipsKey);
  return all ? *all : nullptr;
}

// The parameter's exact type matters: MembershipsFrom asks for this same shared pointer to const.
base::Context WithMemberships(const base::Context& parent,
                              std::shared_ptr<const std::vector<domain::entity::Staff>> memberships) {
  return base::WithValue(parent, kMembershipsKey, std::move(memberships));
}

}  // namespace tolvia::application::ports
