#pragma once
// The contract through which use cases read and write income and expense
// transactions (rules common to all contracts: tenant_repository.hpp).
// Safe for concurrent use: use cases call it from several threads at once.

#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/transaction.hpp"

namespace tolvia::domain::repository {

class TransactionRepository {
 public:
  virtual ~TransactionRepository();

  // The store's not-found error when there is none.
  virtual base::Status Delete(const base::Context& ctx, std::string_view tenant_id,
                              std::string_view transaction_id) = 0;
  virtual base::Result<std::optional<entity::Transaction>> FindByID(
      const base::Context& ctx, std::string_view tenant_id, std::string_view transaction_id) = 0;
  // Dated from `start` to `end`, both included.
  virtual base::Result<std::vector<entity::Transaction>> FindByPeriod(const base::Context& ctx,
                                                                      std::string_view tenant_id,
                                                                      base::Time start,
                                                                      base::Time end) = 0;
  // Refuses an identifier that exists.
  virtual base::Status Save(const base::Context& ctx, const entity::Transaction& transaction) = 0;
  // Replaces the whole stored transaction; the not-found error when there is none.
  virtual base::Status Update(const base::Context& ctx,
                              const entity::Transaction& transaction) = 0;
};

}  // namespace tolvia::domain::repository
