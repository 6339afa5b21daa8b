#pragma once
// The contract through which use cases read and write invitations; one per
// community and address (rules common to all contracts: tenant_repository.hpp).
// Safe for concurrent use: use cases call it from several threads at once.

#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/invitation.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::domain::repository {

class InvitationRepository {
 public:
  virtual ~InvitationRepository();

  // All or nothing: marks the pending invitation "accepted" and creates the
  // membership; refused when the invitation is missing or not pending, or the
  // membership exists.
  virtual base::Status Accept(const base::Context& ctx, std::string_view tenant_id,
                              std::string_view email, const entity::Staff& membership) = 0;
  // Allowed when there is none for the address or the stored one is "revoked" or
  // "expired" (which it replaces).
  virtual base::Status Create(const base::Context& ctx, const entity::Invitation& invitation) = 0;
  // With its stored status.
  virtual base::Result<std::optional<entity::Invitation>> FindByTenantAndEmail(
      const base::Context& ctx, std::string_view tenant_id, std::string_view email) = 0;
  // A "pending" one whose expiry has passed by the clock comes back "expired"
  // (and is marked so in the store).
  virtual base::Result<std::optional<entity::Invitation>> Get(const base::Context& ctx,
                                                              std::string_view tenant_id,
                                                              std::string_view email) = 0;
  // The address's invitations in every community, each after the expiry rule.
  virtual base::Result<std::vector<entity::Invitation>> ListByEmail(const base::Context& ctx,
                                                                    std::string_view email) = 0;
  // With their stored status.
  virtual base::Result<std::vector<entity::Invitation>> ListByTenant(
      const base::Context& ctx, std::string_view tenant_id) = 0;
  // Marks a "pending" invitation "revoked"; anything else is refused.
  virtual base::Status Revoke(const base::Context& ctx, std::string_view tenant_id,
                              std::string_view email) = 0;
};

}  // namespace tolvia::domain::repository
