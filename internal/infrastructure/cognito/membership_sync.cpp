/*
 * Writes the first membership's tenant and role to the user pool through the group client. The two
 * syncs do not call each other; each returns success for an empty list before it looks at the
 * client, and puts its own name in front of an error, be it a missing client or a failed call.
 */
#include "internal/infrastructure/cognito/membership_sync.hpp"

#include <utility>

#include "internal/infrastructure/cognito/client.hpp"

namespace tolvia::infrastructure::cognito {

namespace {
TOLVIA_DEFINE_ERROR(ErrNoGroupClient, "cognito: user pool client not configured")
}  // namespace

base::Status MembershipSync::SyncPrimaryTenant(const base::Context& ctx, std::string_view email,
                                               const std::vector<domain::entity::Staff>& memberships) {
  if (memberships.empty()) return base::Ok();
  if (!client_) return base::Fail(base::Wrap(ErrNoGroupClient(), "sync primary tenant"));
  if (auto set = client_->SetTenantAttribute(ctx, email, memberships.front().TenantID()); !set) {
    return base::Fail(base::Wrap(set.error(), "sync primary tenant"));
  }
  return base::Ok();
}

base::Status MembershipSync::SyncPrimaryGroup(const base::Context& ctx, std::string_view email,
                                              const std::vector<domain::entity::Staff>& memberships) {
  if (memberships.empty()) return base::Ok();
  if (!client_) return base::Fail(base::Wrap(ErrNoGroupClient(), "sync primary group"));
  const domain::entity::StaffRole& role = memberships.front().Role();
  if (auto added = client_->AddUserToGroup(ctx, email, role.String()); !added) {
    return base::Fail(base::Wrap(added.error(), "sync primary group"));
  }
  const std::string_view other = role == domain::entity::kStaffRoleAdmin ? "treasurer" : "admin";
  // The removal runs only after the add has succeeded, so a failed add leaves the user's earlier
  // group as it was. When the removal fails, the error is returned with the add already done.
  if (auto removed = client_->RemoveUserFromGroup(ctx, email, other); !removed) {
    return base::Fail(base::Wrap(removed.error(), "sync primary group"));
  }
  return base::Ok();
}

std::shared_ptr<MembershipSync> NewMembershipSync(std::shared_ptr<CognitoGroupClient> client) {
  return std::make_shared<MembershipSync>(std::move(client));
}

}  // namespace tolvia::infrastructure::cognito
