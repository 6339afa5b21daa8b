#pragma once
// The community's ledger of income and expense transactions other than fee
// payments and charges: record, update, delete and list. Every input names the
// active community; a transaction of another community reads as missing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/submission.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/domain/vo/transaction_type.hpp"

namespace tolvia::domain::repository {
class TransactionRepository;
}

namespace tolvia::application::finance {

struct RecordTransactionInput {
  std::string tenant_id;
  domain::vo::TransactionType type;
  std::int64_t amount_cents = 0;
  std::string description;
  std::string category;  // free text, may be empty
  base::Time date_logged{};
  std::string created_by;  // e-mail of the signed-in staff member
  // The form's submission key: the transaction's identifier is derived from it,
  // and a press again finds the transaction an earlier press of the same form
  // stored; a press with other data under the same key is refused
  // (domain::repository::ErrSubmissionChanged). None: a random identifier.
  std::optional<domain::entity::SubmissionKey> submission;
};

struct UpdateTransactionInput {
  std::string tenant_id;
  std::string transaction_id;
  domain::vo::TransactionType type;
  std::int64_t amount_cents = 0;
  std::string description;
  std::string category;
  base::Time date_logged{};
};

struct DeleteTransactionInput {
  std::string tenant_id;
  std::string transaction_id;
};

struct ListTransactionsInput {
  std::string tenant_id;
  base::Time start_date{};
  base::Time end_date{};
  std::string type;  // empty: both types
};

class RecordTransactionUseCase {
 public:
  virtual ~RecordTransactionUseCase();
  virtual base::Result<domain::entity::Transaction> Execute(const base::Context& ctx,
                                                            const RecordTransactionInput& in) = 0;
};

class UpdateTransactionUseCase {
 public:
  virtual ~UpdateTransactionUseCase();
  virtual base::Result<domain::entity::Transaction> Execute(const base::Context& ctx,
                                                            const UpdateTransactionInput& in) = 0;
};

class DeleteTransactionUseCase {
 public:
  virtual ~DeleteTransactionUseCase();
  virtual base::Status Execute(const base::Context& ctx, const DeleteTransactionInput& in) = 0;
};

class ListTransactionsUseCase {
 public:
  virtual ~ListTransactionsUseCase();
  virtual base::Result<std::vector<domain::entity::Transaction>> Execute(const base::Context& ctx,
                                                                         const ListTransactionsInput& in) = 0;
};

using TransactionRepoPtr = std::shared_ptr<domain::repository::TransactionRepository>;

// Builds the transaction (the entity's checks, errors unchanged) and saves it;
// a store failure answers "failed to save transaction", a line break and the
// store's text.
class RecordTransaction final : public RecordTransactionUseCase {
 public:
  explicit RecordTransaction(TransactionRepoPtr tx_repo) : tx_repo_(std::move(tx_repo)) {}
  base::Result<domain::entity::Transaction> Execute(const base::Context& ctx,
                                                    const RecordTransactionInput& in) override;

 private:
  TransactionRepoPtr tx_repo_;
};

// Replaces type, amount, description, category and date of the community's
// transaction; identifier, community and creator stay. "transaction not found"
// when the community has no such transaction.
class UpdateTransaction final : public UpdateTransactionUseCase {
 public:
  explicit UpdateTransaction(TransactionRepoPtr tx_repo) : tx_repo_(std::move(tx_repo)) {}
  base::Result<domain::entity::Transaction> Execute(const base::Context& ctx,
                                                    const UpdateTransactionInput& in) override;

 private:
  TransactionRepoPtr tx_repo_;
};

class DeleteTransaction final : public DeleteTransactionUseCase {
 public:
  explicit DeleteTransaction(TransactionRepoPtr tx_repo) : tx_repo_(std::move(tx_repo)) {}
  base::Status Execute(const base::Context& ctx, const DeleteTransactionInput& in) override;

 private:
  TransactionRepoPtr tx_repo_;
};

// The transactions dated from start to end, both included, in the store's
// order; with a type, only those whose type is exactly that text.
class ListTransactions final : public ListTransactionsUseCase {
 public:
  explicit ListTransactions(TransactionRepoPtr tx_repo) : tx_repo_(std::move(tx_repo)) {}
  base::Result<std::vector<domain::entity::Transaction>> Execute(const base::Context& ctx,
                                                                 const ListTransactionsInput& in) override;

 private:
  TransactionRepoPtr tx_repo_;
};

std::shared_ptr<RecordTransaction> NewRecordTransaction(TransactionRepoPtr tx_repo);
std::shared_ptr<UpdateTransaction> NewUpdateTransaction(TransactionRepoPtr tx_repo);
std::shared_ptr<DeleteTransaction> NewDeleteTransaction(TransactionRepoPtr tx_repo);
std::shared_ptr<ListTransactions> NewListTransactions(TransactionRepoPtr tx_repo);

// "transaction repository not configured": the store could not be built.
const base::Error& ErrTransactionRepoNotConfigured();

}  // namespace tolvia::application::finance
