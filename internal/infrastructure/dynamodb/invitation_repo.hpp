#pragma once
// InvitationRepo: at most one invitation per community and e-mail address (PK
// TENANT#t, SK INVITE#e; GSI3 INVITE#EMAIL#e), with lazy expiry on reading and
// the acceptance that creates the membership in one transaction.

#include <memory>
#include <string>

#include "internal/domain/clock/clock.hpp"
#include "internal/domain/repository/invitation_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class InvitationRepo final : public domain::repository::InvitationRepository {
 public:
  // Without a clock the machine's clock decides lazy expiry.
  InvitationRepo(std::shared_ptr<TableClient> client, std::string table_name,
                 std::shared_ptr<const domain::clock::Clock> clock);

  base::Status Accept(const base::Context& ctx, std::string_view tenant_id, std::string_view email,
                      const domain::entity::Staff& membership) override;
  // Stored where there is none or the stored one is "revoked" or "expired";
  // also over an "accepted" one when the address has no membership in that
  // community any more (checked in the same transaction as the write).
  base::Status Create(const base::Context& ctx,
                      const domain::entity::Invitation& invitation) override;
  base::Result<std::optional<domain::entity::Invitation>> FindByTenantAndEmail(
      const base::Context& ctx, std::string_view tenant_id, std::string_view email) override;
  base::Result<std::optional<domain::entity::Invitation>> Get(const base::Context& ctx,
                                                              std::string_view tenant_id,
                                                              std::string_view email) override;
  // Every page, by tenant ID, each after lazy expiry.
  base::Result<std::vector<domain::entity::Invitation>> ListByEmail(
      const base::Context& ctx, std::string_view email) override;
  // Every page, by e-mail, statuses as stored.
  base::Result<std::vector<domain::entity::Invitation>> ListByTenant(
      const base::Context& ctx, std::string_view tenant_id) override;
  base::Status Revoke(const base::Context& ctx, std::string_view tenant_id,
                      std::string_view email) override;

 private:
  // A pending invitation past its expiry becomes "expired", in memory and (best
  // effort, outcome ignored) in the table.
  void ApplyLazyExpiry(const base::Context& ctx, domain::entity::Invitation& invitation);

  std::shared_ptr<TableClient> client_;
  std::string table_name_;
  std::shared_ptr<const domain::clock::Clock> clock_;
};

std::shared_ptr<InvitationRepo> NewInvitationRepo(
    std::shared_ptr<TableClient> client, std::string table_name,
    std::shared_ptr<const domain::clock::Clock> clock);

}  // namespace tolvia::infrastructure::dynamodb
