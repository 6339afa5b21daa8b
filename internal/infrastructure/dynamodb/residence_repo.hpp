#pragma once
// ResidenceRepo: the houses of every community (PK TENANT#t#HOUSE#h, SK
// METADATA), listed through the community's GSI1 partition.

#include <memory>
#include <string>

#include "internal/domain/repository/residence_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class ResidenceRepo final : public domain::repository::ResidenceRepository {
 public:
  ResidenceRepo(std::shared_ptr<TableClient> client, std::string table_name);

  base::Status Create(const base::Context& ctx,
                      const domain::entity::Residence& residence) override;
  base::Status Delete(const base::Context& ctx, std::string_view tenant_id,
                      std::string_view house_id) override;
  base::Result<std::optional<domain::entity::Residence>> FindByID(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id) override;
  // BatchGetItem requests of up to 100 keys (BatchGetItems). Texts as for
  // FindByID: "residence find failed: %w", or the reader's error.
  std::vector<domain::repository::ResidenceLookup> FindByIDs(
      const base::Context& ctx, std::string_view tenant_id,
      const std::vector<std::string>& house_ids) override;
  // Every page, by house ID in byte order (A1, A10, A2), asking only for the
  // key and the attributes the reader looks at.
  base::Result<std::vector<domain::entity::Residence>> FindByTenant(
      const base::Context& ctx, std::string_view tenant_id) override;
  // Only an existing residence is updated: a vanished one answers
  // ErrEntityNotFound() and nothing is written.
  base::Status Update(const base::Context& ctx,
                      const domain::entity::Residence& residence) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<ResidenceRepo> NewResidenceRepo(std::shared_ptr<TableClient> client,
                                                std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
