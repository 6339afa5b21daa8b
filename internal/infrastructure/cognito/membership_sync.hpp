#pragma once
// Keeps a user's "custom:tenant_id" attribute and role group in the pool in line
// with the user's primary membership: the first of the list the caller passes
// (taken from the staff repository's lookup of the e-mail, ordered by tenant ID).

#include <memory>
#include <string_view>
#include <vector>

#include "internal/application/ports/user_pool.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::infrastructure::cognito {

class CognitoGroupClient;

// The membership-sync port of the staff and invitation use cases.
class MembershipSync final : public application::ports::MembershipSync {
 public:
  explicit MembershipSync(std::shared_ptr<CognitoGroupClient> client) : client_(std::move(client)) {}

  // Empty list: nothing. Else the first membership's tenant id as the attribute;
  // a fault gives "sync primary tenant: %w".
  base::Status SyncPrimaryTenant(const base::Context& ctx, std::string_view email,
                                 const std::vector<domain::entity::Staff>& memberships) override;
  // Empty list: nothing. Else adds the user to the first membership's role group,
  // then removes it from the other ("treasurer" for an admin, "admin" for any
  // other role); a fault of either step gives "sync primary group: %w" and stops.
  base::Status SyncPrimaryGroup(const base::Context& ctx, std::string_view email,
                                const std::vector<domain::entity::Staff>& memberships) override;

 private:
  std::shared_ptr<CognitoGroupClient> client_;
};

std::shared_ptr<MembershipSync> NewMembershipSync(std::shared_ptr<CognitoGroupClient> client);

}  // namespace tolvia::infrastructure::cognito
