#pragma once
// StaffRepo: staff memberships, one per community and e-mail address (PK
// TENANT#t, SK USER#e), and GSI3 (EMAIL#e) for every membership of an address.

#include <memory>
#include <string>

#include "internal/domain/repository/staff_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class StaffRepo final : public domain::repository::StaffRepository {
 public:
  StaffRepo(std::shared_ptr<TableClient> client, std::string table_name);

  base::Status Create(const base::Context& ctx, const domain::entity::Staff& staff) override;
  base::Status Delete(const base::Context& ctx, std::string_view tenant_id,
                      std::string_view email) override;
  base::Result<std::optional<domain::entity::Staff>> FindByEmail(const base::Context& ctx,
                                                                 std::string_view email) override;
  // Every page of the community's memberships, by e-mail, asking only for the
  // key and the attributes the reader looks at.
  base::Result<std::vector<domain::entity::Staff>> FindByTenant(
      const base::Context& ctx, std::string_view tenant_id) override;
  base::Result<std::optional<domain::entity::Staff>> FindByTenantAndEmail(
      const base::Context& ctx, std::string_view tenant_id, std::string_view email) override;
  // Every page, ordered by tenant ID in byte order.
  base::Result<std::vector<domain::entity::Staff>> FindMembershipsByEmail(
      const base::Context& ctx, std::string_view email) override;
  // The write and its guard in one request: an UpdateItem / DeleteItem whose
  // condition is the stored role and status, and, with a keeper, a
  // TransactWriteItems that adds a ConditionCheck of the keeper.
  base::Status UpdateGuarded(const base::Context& ctx, const domain::entity::Staff& staff,
                             const domain::repository::StaffWriteGuard& guard) override;
  base::Status DeleteGuarded(const base::Context& ctx, std::string_view tenant_id,
                             std::string_view email,
                             const domain::repository::StaffWriteGuard& guard) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<StaffRepo> NewStaffRepo(std::shared_ptr<TableClient> client,
                                        std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
