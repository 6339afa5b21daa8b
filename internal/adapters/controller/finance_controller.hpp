#pragma once
// FinanceController: the income and expense transactions of the active
// community and the bank reconciliation of a period. Every method takes one
// request object (JSON text), runs in the controller frame for 30 seconds
// behind the staff wrapper (administrators and treasurers) and answers a
// response record or the error's text. Checks run in a fixed order: decoding,
// active community, the dates, the use case.

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"

namespace tolvia::application::finance {
class CalculateReconciliationUseCase;
class DeleteTransactionUseCase;
class ListTransactionsUseCase;
class RecordTransactionUseCase;
class UpdateTransactionUseCase;
}  // namespace tolvia::application::finance

namespace tolvia::adapters::controller {

struct FinanceUseCases {
  std::shared_ptr<application::finance::RecordTransactionUseCase> record_transaction;
  std::shared_ptr<application::finance::ListTransactionsUseCase> list_transactions;
  std::shared_ptr<application::finance::UpdateTransactionUseCase> update_transaction;
  std::shared_ptr<application::finance::DeleteTransactionUseCase> delete_transaction;
  std::shared_ptr<application::finance::CalculateReconciliationUseCase> calculate_reconciliation;
};

class FinanceController final : public ShellContextHolder {
 public:
  FinanceController(FinanceUseCases use_cases, base::HandlerWrapperPtr auth, base::log::LoggerPtr logger = nullptr);

  // RecordTransactionRequest -> TransactionResponse.
  base::Result<base::Json> RecordTransaction(const base::Request& request);
  // ListTransactionsRequest -> ListTransactionsResponse.
  base::Result<base::Json> ListTransactions(const base::Request& request);
  // UpdateTransactionRequest -> TransactionResponse of the updated transaction.
  base::Result<base::Json> UpdateTransaction(const base::Request& request);
  // DeleteTransactionRequest -> {"success": true}.
  base::Result<base::Json> DeleteTransaction(const base::Request& request);
  // ReconciliationRequest -> ReconciliationResponse.
  base::Result<base::Json> CalculateReconciliation(const base::Request& request);

 private:
  FinanceUseCases uc_;
  base::HandlerWrapperPtr auth_;
  LoggingMiddleware log_;
};

std::shared_ptr<FinanceController> NewFinanceController(FinanceUseCases use_cases, base::HandlerWrapperPtr auth,
                                                        base::log::LoggerPtr logger = nullptr);

shell::BoundObject BindFinanceController(std::shared_ptr<FinanceController> controller);

// "finance use case not configured"
const base::Error& ErrFinanceUseCaseNotConfigured();

}  // namespace tolvia::adapters::controller
