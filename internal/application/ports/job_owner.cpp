/*
 * Carries a sign-in's mark in the context and copies it, with the tenant and staff e-mail, into a
 * job owner that no longer depends on the call.
 */
#include "internal/application/ports/job_owner.hpp"

#include <utility>

#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/session_store.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::application::ports {

// A mark goes stale once the store reports another number: one taken at 3 is not current at 4.
bool SessionMark::Current() const { return !store_ || store_->Number() == number_; }

base::Context WithSession(const base::Context& parent, SessionMark mark) {
  return base::WithValue(parent, kSessionKey, std::move(mark));
}

const SessionMark* SessionFrom(const base::Context& ctx) { return ctx.Value<SessionMark>(kSessionKey); }

JobOwner JobOwnerFrom(const base::Context& ctx) {
  JobOwner owner;
  if (const std::string* tenant = TenantIDFrom(ctx)) owner.tenant_id = *tenant;
  if (auto staff = StaffFrom(ctx)) owner.staff_email = staff->Email();
  if (const SessionMark* mark = SessionFrom(ctx)) owner.session = *mark;
  return owner;
}

}  // namespace tolvia::application::ports
