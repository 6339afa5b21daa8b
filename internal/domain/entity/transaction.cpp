/*
 * Makes ledger entries by two roads that meet in one builder. A new entry passes its checks in a
 * fixed order and then receives a random identifier; a stored one is rebuilt with its own
 * identifier and no checks. The first refusal ends the call, so no partly valid entry is ever
 * returned.
 */
#include "internal/domain/entity/transaction.hpp"

#include <tuple>

#include "internal/domain/entity/uuid.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

// Transaction befriends this class and keeps its default constructor private, so the
// field-by-field filling stays in one place for both roads. A new field has to be set here too, or
// it keeps its default.
class TransactionBuilder {
 public:
  static Transaction Make(std::string transaction_id, std::string tenant_id,
                          vo::TransactionType transaction_type, vo::Money amount,
                          std::string description, std::string category, base::Time date_logged,
                          std::string created_by) {
    Transaction t;
    t.transaction_id_ = std::move(transaction_id);
    t.tenant_id_ = std::move(tenant_id);
    t.transaction_type_ = std::move(transaction_type);
    t.amount_ = amount;
    t.description_ = std::move(description);
    t.category_ = std::move(category);
    t.date_logged_ = date_logged;
    t.created_by_ = std::move(created_by);
    return t;
  }
};

base::Result<Transaction> NewTransaction(std::string_view tenant_id,
                                         const vo::TransactionType& transaction_type,
                                         vo::Money amount, std::string_view description,
                                         std::string_view category, base::Time date_logged,
                                         std::string_view created_by) {
  if (tenant_id.empty()) return base::Fail("tenant id cannot be empty");
  if (!transaction_type.Valid()) return base::Fail(base::Invalid("type"), "invalid transaction type");
  // Zero and negative amounts are refused before the upper limit is looked at.
  if (amount.Cents() <= 0) return base::Fail(base::Invalid("amountCents"), "amount must be greater than zero");
  TOLVIA_TRY(vo::CheckAmountLimit(amount));
  // The text is not trimmed: a description of two blanks passes.
  if (description.empty()) return base::Fail(base::Invalid("description"), "description cannot be empty");
  // Two texts are bounded here: each refusal names its own field.
  for (const auto& [label, text, field] : {std::tuple{"Descripción", description, "description"},
                                           std::tuple{"Categoría", category, "category"}}) {
    TOLVIA_TRY(vo::CheckTextSize(label, text, vo::kShortTextKB, field));
  }
  // The identifier is drawn last, so refused input uses no random bytes, and a failure of the
  // source is returned instead of an entry.
  TOLVIA_TRY_ASSIGN(auto id, NewUUID());
  return TransactionBuilder::Make(std::move(id), std::string(tenant_id), transaction_type, amount,
                                  std::string(description), std::string(category), date_logged,
                                  std::string(created_by));
}

// Takes its texts by value and moves them on, so a caller that gives up its strings avoids copying
// them.
Transaction ReconstructTransaction(std::string transaction_id, std::string tenant_id,
                                   vo::TransactionType transaction_type, vo::Money amount,
                                   std::string description, std::string category,
                                   base::Time date_logged, std::string created_by) {
  return TransactionBuilder::Make(std::move(transaction_id), std::move(tenant_id),
                                  std::move(transaction_type), amount, std::move(description),
                                  std::move(category), date_logged, std::move(created_by));
}

}  // namespace tolvia::domain::entity
