/*
 * Carries the finance requests of one community from the shell to their use cases and back. Each
 * method nests its handler in wrappers that decode the request, supply the tenant identifier and
 * state the request's keys for refusals, and gives the whole to RunCall. Inside, the request
 * record becomes a use case input, the use case pointer is checked, and the result is mapped to a
 * response record. The methods share the set of use cases, the access wrapper and no changing
 * state of their own, so calls do not depend on one another's order.
 */
#include "internal/adapters/controller/finance_controller.hpp"

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/domain/entity/submission.hpp"
#include "internal/adapters/dto/finance_dto.hpp"
#include "internal/adapters/mapper/finance_mapper.hpp"
#include "internal/application/finance/period_summary.hpp"
#include "internal/application/finance/transactions.hpp"

namespace tolvia::adapters::controller {

// The function-local static is built on the first call, which C++ makes thread-safe, and the
// reference stays valid afterwards. All five use cases share this error, so it does not tell which
// one is absent.
const base::Error& ErrFinanceUseCaseNotConfigured() {
  static const base::Error err = base::Error::New("finance use case not configured");
  return err;
}

// Any member of `use_cases` may be null: each method checks only the one it needs, so the others
// keep working.
FinanceController::FinanceController(FinanceUseCases use_cases, base::HandlerWrapperPtr auth,
                                     base::log::LoggerPtr logger)
    : uc_(std::move(use_cases)), auth_(std::move(auth)), log_(NewLoggingMiddleware(std::move(logger))) {}

// The pair "amount" and "amountCents" ties the field name a refusal may use to the key the
// interface sent. The input is completed before the use case is looked at, so a malformed request
// gets its own error even when the use case is absent.
base::Result<base::Json> FinanceController::RecordTransaction(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithUnknownOutcome(kTransactionOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::RecordTransactionRequest>({{"amount", "amountCents"}}),
                 InCommunity<dto::RecordTransactionRequest>([this](const base::Context& ctx,
                                                                   const dto::RecordTransactionRequest& in,
                                                                   const std::string& tenant_id) -> base::Result<base::Json> {
                   // CreatorEmail answers empty text when the context holds no membership, so a
                   // missing creator does not end the call at this step.
                   TOLVIA_TRY_ASSIGN(auto input, mapper::ToRecordTransactionInput(in, tenant_id, CreatorEmail(ctx)));
                   // The key is parsed apart from the mapper's conversion and stored in the
                   // finished input. It has to precede Execute: a key that does not parse ends the
                   // call before anything is recorded.
                   TOLVIA_TRY_ASSIGN(input.submission, domain::entity::SubmissionKey::Parse(in.submission_key));
                   TOLVIA_TRY(Need(uc_.record_transaction, ErrFinanceUseCaseNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto tx, uc_.record_transaction->Execute(ctx, input));
                   return dto::ToJson(mapper::ToTransactionResponse(tx));
                 }))),
                 request);
}

// TermsOf gets no pairs here, since no field of this request is declared under a different name.
base::Result<base::Json> FinanceController::ListTransactions(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::ListTransactionsRequest>(),
                 InCommunity<dto::ListTransactionsRequest>([this](const base::Context& ctx,
                                                                  const dto::ListTransactionsRequest& in,
                                                                  const std::string& tenant_id) -> base::Result<base::Json> {
                   // The tenant identifier comes from the frame and not from the request record,
                   // so the listing is tied to the active community.
                   TOLVIA_TRY_ASSIGN(auto input, mapper::ToListTransactionsInput(in, tenant_id));
                   TOLVIA_TRY(Need(uc_.list_transactions, ErrFinanceUseCaseNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto txs, uc_.list_transactions->Execute(ctx, input));
                   return dto::ToJson(mapper::ToListTransactionsResponse(txs));
                 })),
                 request);
}

// Two things are declared for refusals: the amount's key, as in RecordTransaction, and a text of
// its own for "transactionId". No creator or submission key is passed on, and there is no
// WithUnknownOutcome around the handler.
base::Result<base::Json> FinanceController::UpdateTransaction(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::UpdateTransactionRequest>({{"amount", "amountCents"}},
                                                                 {"transactionId", kTransactionIDTooLong}),
                 InCommunity<dto::UpdateTransactionRequest>([this](const base::Context& ctx,
                                                                   const dto::UpdateTransactionRequest& in,
                                                                   const std::string& tenant_id) -> base::Result<base::Json> {
                   // Conversion errors leave the handler here, before the stored transaction can
                   // be touched.
                   TOLVIA_TRY_ASSIGN(auto input, mapper::ToUpdateTransactionInput(in, tenant_id));
                   TOLVIA_TRY(Need(uc_.update_transaction, ErrFinanceUseCaseNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto tx, uc_.update_transaction->Execute(ctx, input));
                   return dto::ToJson(mapper::ToTransactionResponse(tx));
                 })),
                 request);
}

// The first argument of TermsOf is empty because no field is renamed; the braces are needed to
// reach the second, which concerns the identifier.
base::Result<base::Json> FinanceController::DeleteTransaction(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::DeleteTransactionRequest>({}, {"transactionId", kTransactionIDTooLong}),
                 InCommunity<dto::DeleteTransactionRequest>([this](const base::Context& ctx,
                                                                   const dto::DeleteTransactionRequest& in,
                                                                   const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.delete_transaction, ErrFinanceUseCaseNotConfigured()));
                   // No mapper is involved: the input is filled by position, tenant first and
                   // transaction second. Passing the tenant along lets the use case confine the
                   // deletion to the active community.
                   TOLVIA_TRY(uc_.delete_transaction->Execute(
                       ctx, application::finance::DeleteTransactionInput{tenant_id, in.transaction_id}));
                   return Success();
                 })),
                 request);
}

// The same field name "amount" is tied to a different key here: a refusal about it points to
// "bankBalanceCents", where RecordTransaction and UpdateTransaction point to "amountCents".
// Copying the pair from another method would send the interface to a key this request does not
// have.
base::Result<base::Json> FinanceController::CalculateReconciliation(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::ReconciliationRequest>({{"amount", "bankBalanceCents"}}),
                 InCommunity<dto::ReconciliationRequest>([this](const base::Context& ctx,
                                                                const dto::ReconciliationRequest& in,
                                                                const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto input, mapper::ToReconciliationInput(in, tenant_id));
                   TOLVIA_TRY(Need(uc_.calculate_reconciliation, ErrFinanceUseCaseNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto summary, uc_.calculate_reconciliation->Execute(ctx, input));
                   return dto::ToJson(mapper::ToReconciliationResponse(summary));
                 })),
                 request);
}

// Moves the whole set of use cases on, so the caller's pointers passed by move are not copied
// again.
std::shared_ptr<FinanceController> NewFinanceController(FinanceUseCases use_cases, base::HandlerWrapperPtr auth,
                                                        base::log::LoggerPtr logger) {
  return std::make_shared<FinanceController>(std::move(use_cases), std::move(auth), std::move(logger));
}

// Each registration copies the shared pointer, so the controller lives at least as long as any of
// the functions registered here. A new method must be added to this list to be reachable through
// the object.
shell::BoundObject BindFinanceController(std::shared_ptr<FinanceController> controller) {
  shell::BoundObject object("FinanceController");
  BindRequest(object, controller, "RecordTransaction", &FinanceController::RecordTransaction);
  BindRequest(object, controller, "ListTransactions", &FinanceController::ListTransactions);
  BindRequest(object, controller, "UpdateTransaction", &FinanceController::UpdateTransaction);
  BindRequest(object, controller, "DeleteTransaction", &FinanceController::DeleteTransaction);
  BindRequest(object, controller, "CalculateReconciliation", &FinanceController::CalculateReconciliation);
  return object;
}

}  // namespace tolvia::adapters::controller
