#pragma once
// TenantRepo: the community records (PK TENANT#t, SK METADATA).

#include <memory>
#include <string>

#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class TenantRepo final : public domain::repository::TenantRepository {
 public:
  TenantRepo(std::shared_ptr<TableClient> client, std::string table_name);

  base::Status Create(const base::Context& ctx, const domain::entity::Tenant& tenant) override;
  base::Result<std::optional<domain::entity::Tenant>> FindByID(const base::Context& ctx,
                                                               std::string_view tenant_id) override;
  // Sets name, due day (1..31, else 5), delinquency months (above 0, else 3) and
  // both template texts.
  base::Status Update(const base::Context& ctx, const domain::entity::Tenant& tenant) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<TenantRepo> NewTenantRepo(std::shared_ptr<TableClient> client,
                                          std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
