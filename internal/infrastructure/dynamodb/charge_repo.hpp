#pragma once
// ChargeRepo: the charges and fines of every house (PK TENANT#t#HOUSE#h, SK
// CHARGE#id), with GSI4 for the lookup by identifier and GSI5 for a
// community's charges by month.

#include <memory>
#include <string>

#include "internal/domain/repository/charge_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class ChargeRepo final : public domain::repository::ChargeRepository {
 public:
  ChargeRepo(std::shared_ptr<TableClient> client, std::string table_name);

  // Nothing when the item read does not carry the identifier asked for and the
  // community and house its index entry names.
  base::Result<std::optional<domain::entity::Charge>> FindByID(const base::Context& ctx,
                                                               std::string_view charge_id) override;
  base::Result<std::vector<domain::entity::Charge>> FindByResidence(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id) override;
  // Every page of GSI5; any failure (a missing index or table included) is an
  // error: "find confirmed charges by month range failed: ...".
  base::Result<std::vector<domain::entity::Charge>> FindConfirmedChargesByMonthRange(
      const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
      std::string_view last_month) override;
  base::Status Revert(const base::Context& ctx, std::string_view charge_id) override;
  base::Status Save(const base::Context& ctx, const domain::entity::Charge& charge) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<ChargeRepo> NewChargeRepo(std::shared_ptr<TableClient> client,
                                          std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
