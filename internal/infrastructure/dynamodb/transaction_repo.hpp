#pragma once
// TransactionRepo: a community's income and expense entries (PK TENANT#t, SK
// TRANSACTION#id), ordered in GSI1 by their logged time.

#include <memory>
#include <string>

#include "internal/domain/repository/transaction_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class TransactionRepo final : public domain::repository::TransactionRepository {
 public:
  TransactionRepo(std::shared_ptr<TableClient> client, std::string table_name);

  base::Status Delete(const base::Context& ctx, std::string_view tenant_id,
                      std::string_view transaction_id) override;
  base::Result<std::optional<domain::entity::Transaction>> FindByID(
      const base::Context& ctx, std::string_view tenant_id,
      std::string_view transaction_id) override;
  // Every page of the period, both bounds included, by logged time, asking
  // only for the key and the attributes the reader looks at.
  base::Result<std::vector<domain::entity::Transaction>> FindByPeriod(const base::Context& ctx,
                                                                      std::string_view tenant_id,
                                                                      base::Time start,
                                                                      base::Time end) override;
  base::Status Save(const base::Context& ctx,
                    const domain::entity::Transaction& transaction) override;
  base::Status Update(const base::Context& ctx,
                      const domain::entity::Transaction& transaction) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<TransactionRepo> NewTransactionRepo(std::shared_ptr<TableClient> client,
                                                    std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
