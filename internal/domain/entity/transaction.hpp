#pragma once
// Transaction: an income or expense entry of a community's ledger.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/domain/vo/transaction_type.hpp"

namespace tolvia::domain::entity {

class Transaction {
 public:
  const std::string& TransactionID() const { return transaction_id_; }
  const std::string& TenantID() const { return tenant_id_; }
  const vo::TransactionType& TransactionType() const { return transaction_type_; }
  vo::Money Amount() const { return amount_; }
  const std::string& Description() const { return description_; }
  const std::string& Category() const { return category_; }
  // Exactly as given (not converted, not truncated).
  base::Time DateLogged() const { return date_logged_; }
  const std::string& CreatedBy() const { return created_by_; }

 private:
  friend class TransactionBuilder;
  Transaction() = default;

  std::string transaction_id_;
  std::string tenant_id_;
  vo::TransactionType transaction_type_;
  vo::Money amount_;
  std::string description_;
  std::string category_;
  base::Time date_logged_{};
  std::string created_by_;
};

// Checks in order: "tenant id cannot be empty"; a type other than "INCOME" or
// "EXPENSE": "invalid transaction type"; amount 0 or below: "amount must be
// greater than zero"; an empty description (not trimmed): "description cannot be
// empty"; then a new identifier ("failed to generate uuid: %w"). The category may
// be empty; the date is kept exactly as given.
base::Result<Transaction> NewTransaction(std::string_view tenant_id,
                                         const vo::TransactionType& transaction_type,
                                         vo::Money amount, std::string_view description,
                                         std::string_view category, base::Time date_logged,
                                         std::string_view created_by = {});

// Rebuilt from stored fields, no checks.
Transaction ReconstructTransaction(std::string transaction_id, std::string tenant_id,
                                   vo::TransactionType transaction_type, vo::Money amount,
                                   std::string description, std::string category,
                                   base::Time date_logged, std::string created_by);

}  // namespace tolvia::domain::entity
