/*
 * Carries the request's identity values in a base::Context and supplies the two shared admission
 * errors. The readers hand on null when nothing of the asked type is under their key, so callers
 * check before dereferencing.
 */
#include "internal/infrastructure/cognito/context_keys.hpp"

#include <utility>

#include "internal/domain/entity/staff.hpp"

namespace tolvia::infrastructure::cognito {

const base::Error& ErrUnauthenticated() {
  static const base::Error err = base::Error::New("unauthenticated");
  return err;
}

const base::Error& ErrForbidden() {
  static const base::Error err = base::Error::New("forbidden");
  return err;
}

base::Context WithToken(const base::Context& parent, std::string token) {
  return base::WithValue(parent, kTokenKey, std::move(token));
}

const std::string* TokenFrom(const base::Context& ctx) { return ctx.Value<std::string>(kTokenKey); }

const std::string* TenantIDFrom(const base::Context& ctx) {
  return ctx.Value<std::string>(kTenantIDKey);
}

const domain::entity::StaffRole* RoleFrom(const base::Context& ctx) {
  return ctx.Value<domain::entity::StaffRole>(kRoleKey);
}

std::shared_ptr<const domain::entity::Staff> StaffFrom(const base::Context& ctx) {
  // The stored value is itself a shared_ptr; copying it out makes the caller a co-owner.
  const auto* staff = ctx.Value<std::shared_ptr<const domain::entity::Staff>>(kStaffKey);
  return staff ? *staff : nullptr;
}

}  // namespace tolvia::infrastructure::cognito
