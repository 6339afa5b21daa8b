/*
 * Records, replaces, deletes and lists the ledger's transactions through a shared repository.
 * Updating and deleting first look the transaction up under the caller's community, so an
 * identifier that is not found there stops before any write. Recording with a submission key
 * derives the identifier from that key, so a repeated press collides with the stored transaction
 * and is answered by reading it back and comparing. A null repository is accepted at construction
 * and reported as an error when an operation runs.
 */
#include "internal/application/finance/transactions.hpp"

#include <chrono>
#include <utility>

#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/submission_repository.hpp"
#include "internal/domain/repository/transaction_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::application::finance {

namespace entity = domain::entity;

RecordTransactionUseCase::~RecordTransactionUseCase() = default;
UpdateTransactionUseCase::~UpdateTransactionUseCase() = default;
DeleteTransactionUseCase::~DeleteTransactionUseCase() = default;
ListTransactionsUseCase::~ListTransactionsUseCase() = default;

// Built on the first call, so it does not depend on the order in which globals are initialised,
// and the returned reference stays valid for callers to keep.
const base::Error& ErrTransactionRepoNotConfigured() {
  static const base::Error err = base::Error::New("transaction repository not configured");
  return err;
}

namespace {

// "transaction not found" is a new error at each failure, compared by text.
base::Error NotFound() { return base::Error::New(base::NotFound(), "transaction not found"); }

// The community's stored transaction, or "transaction not found"; a store
// failure is wrapped with `find_prefix`.
base::Result<entity::Transaction> FindOwn(const base::Context& ctx, domain::repository::TransactionRepository& repo,
                                          const std::string& tenant_id, const std::string& transaction_id,
                                          std::string_view find_prefix) {
  // The result has two layers: the outer one fails when the store fails, the inner optional is
  // empty when the lookup finds nothing. They must be tested in this order, and the final double
  // dereference relies on both tests.
  auto found = repo.FindByID(ctx, tenant_id, transaction_id);
  if (!found) return base::Fail(base::Wrap(found.error(), find_prefix));
  if (!found->has_value()) return base::Fail(NotFound());
  return std::move(**found);
}

// Decides whether a repeated press says the same as the first. Dates are compared by whole second,
// so 10:00:00.7 matches 10:00:00.0 but 10:00:00.9 does not match 10:00:01.0. A field left out here
// would let a press with a different value pass as a repeat.
bool SameTransaction(const entity::Transaction& stored, const entity::Transaction& made) {
  return stored.TransactionID() == made.TransactionID() && stored.TenantID() == made.TenantID() &&
         stored.TransactionType() == made.TransactionType() && stored.Amount() == made.Amount() &&
         stored.Description() == made.Description() && stored.Category() == made.Category() &&
         stored.CreatedBy() == made.CreatedBy() &&
         std::chrono::floor<std::chrono::seconds>(stored.DateLogged()) ==
             std::chrono::floor<std::chrono::seconds>(made.DateLogged());
}

}  // namespace

base::Result<entity::Transaction> RecordTransaction::Execute(const base::Context& ctx,
                                                             const RecordTransactionInput& in) {
  // The entity's checks come before the repository check, so invalid input is reported even when
  // no repository is configured.
  auto tx = entity::NewTransaction(in.tenant_id, in.type, domain::vo::MoneyFromCents(in.amount_cents),
                                   in.description, in.category, in.date_logged, in.created_by);
  if (!tx) return base::Fail(tx.error());
  if (!tx_repo_) return base::Fail(ErrTransactionRepoNotConfigured());
  // The operation name, community and creator go into the seed with the key, while amount,
  // description, category and date stay out. Adding any of those would give changed content a new
  // identifier, and it would be stored as a second transaction.
  if (in.submission) {
    // The key alone names the transaction: the same key with other content
    // meets the transaction of its first content and is refused.
    TOLVIA_TRY_ASSIGN(auto seed,
                      entity::SubmissionSeed::Of(*in.submission, {"RecordTransaction", in.tenant_id, in.created_by}));
    *tx = entity::WithSeededID(*tx, seed);
  }
  // The transaction is passed without being moved, because its identifier and content are needed
  // again if the save is refused.
  if (auto saved = tx_repo_->Save(ctx, *tx); !saved) {
    if (in.submission &&
        domain::repository::FateOf(saved.error()) == domain::repository::WriteFate::kRefused) {
      // Refused because the identifier is taken: by the transaction this very
      // submission makes, stored by an earlier press. It is answered when it
      // says what this press says; otherwise the key was sent with other data.
      auto stored = tx_repo_->FindByID(ctx, in.tenant_id, tx->TransactionID());
      // If the lookup fails or finds nothing, the refusal is not explained by an earlier press,
      // and control falls through to report the save error itself.
      if (stored && stored->has_value()) {
        // Say the first press stored 5000 cents. An identical second press returns that stored
        // transaction as a success, while one with 5500 under the same key fails as a changed
        // submission.
        if (SameTransaction(**stored, *tx)) return std::move(**stored);
        return base::Fail(domain::repository::ErrSubmissionChanged());
      }
    }
    // The two texts joined by a line break; the store's error stays reachable.
    return base::Fail(base::WrapText(saved.error(), "failed to save transaction\n" + saved.error().Text()));
  }
  return std::move(*tx);
}

base::Result<entity::Transaction> UpdateTransaction::Execute(const base::Context& ctx,
                                                             const UpdateTransactionInput& in) {
  if (!tx_repo_) return base::Fail(ErrTransactionRepoNotConfigured());
  // The stored transaction also supplies the identifier, community and creator, which the
  // replacement keeps.
  auto stored = FindOwn(ctx, *tx_repo_, in.tenant_id, in.transaction_id, "update transaction: find failed");
  if (!stored) return base::Fail(stored.error());
  // The replacement passes the same checks, in the same order, as a new one.
  auto checked = entity::NewTransaction(stored->TenantID(), in.type, domain::vo::MoneyFromCents(in.amount_cents),
                                        in.description, in.category, in.date_logged, stored->CreatedBy());
  if (!checked) return base::Fail(checked.error());
  // The checked entity serves only for its verdict, since it was made as a new transaction and
  // does not carry the stored identifier. The replacement is rebuilt from the same values, so a
  // change to the fields must be made in both calls.
  entity::Transaction replacement = entity::ReconstructTransaction(
      stored->TransactionID(), stored->TenantID(), in.type, domain::vo::MoneyFromCents(in.amount_cents),
      in.description, in.category, in.date_logged, stored->CreatedBy());
  if (auto saved = tx_repo_->Update(ctx, replacement); !saved) {
    return base::Fail(base::Wrap(saved.error(), "update transaction: save failed"));
  }
  return replacement;
}

base::Status DeleteTransaction::Execute(const base::Context& ctx, const DeleteTransactionInput& in) {
  if (!tx_repo_) return base::Fail(ErrTransactionRepoNotConfigured());
  // Only the outcome of the lookup matters here. It makes deleting an identifier that is already
  // gone answer "transaction not found" instead of success.
  auto stored = FindOwn(ctx, *tx_repo_, in.tenant_id, in.transaction_id, "delete transaction: find failed");
  if (!stored) return base::Fail(stored.error());
  if (auto deleted = tx_repo_->Delete(ctx, in.tenant_id, in.transaction_id); !deleted) {
    return base::Fail(base::Wrap(deleted.error(), "delete transaction"));
  }
  return base::Ok();
}

base::Result<std::vector<entity::Transaction>> ListTransactions::Execute(const base::Context& ctx,
                                                                         const ListTransactionsInput& in) {
  if (!tx_repo_) return base::Fail(ErrTransactionRepoNotConfigured());
  // Both bounds go to the store unchanged and nothing is trimmed afterwards, unlike in the period
  // summary, so a transaction dated exactly at the end is listed.
  auto listed = tx_repo_->FindByPeriod(ctx, in.tenant_id, in.start_date, in.end_date);
  if (!listed) return base::Fail(base::Wrap(listed.error(), "list transactions"));
  if (in.type.empty()) return std::move(*listed);
  std::vector<entity::Transaction> kept;
  for (auto& tx : *listed) {
    // The match is on the exact text, so an unknown type yields an empty list and not an error.
    // Matching entries are moved out, which is fine because the fetched list is not read again.
    if (tx.TransactionType().String() == in.type) kept.push_back(std::move(tx));
  }
  return kept;
}

std::shared_ptr<RecordTransaction> NewRecordTransaction(TransactionRepoPtr tx_repo) {
  return std::make_shared<RecordTransaction>(std::move(tx_repo));
}
std::shared_ptr<UpdateTransaction> NewUpdateTransaction(TransactionRepoPtr tx_repo) {
  return std::make_shared<UpdateTransaction>(std::move(tx_repo));
}
std::shared_ptr<DeleteTransaction> NewDeleteTransaction(TransactionRepoPtr tx_repo) {
  return std::make_shared<DeleteTransaction>(std::move(tx_repo));
}
std::shared_ptr<ListTransactions> NewListTransactions(TransactionRepoPtr tx_repo) {
  return std::make_shared<ListTransactions>(std::move(tx_repo));
}

}  // namespace tolvia::application::finance
