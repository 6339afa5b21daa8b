/*
 * Builds the bookkeeping, dashboard and notice use cases, then puts controllers in front of them.
 * InitLedger comes first; its parts go to NewLedgerControllers, which adds only the access
 * wrapper. The use cases are built even without a store client, in which case the repositories
 * made here are passed on as null.
 */
#include "main/ledger_wiring.hpp"

#include "internal/application/finance/period_summary.hpp"
#include "internal/application/finance/transactions.hpp"
#include "internal/application/notification/notices.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"
#include "internal/infrastructure/dynamodb/template_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"

namespace tolvia::main {

namespace dynamodb = infrastructure::dynamodb;
namespace finance = application::finance;

LedgerParts InitLedger(const LedgerDeps& deps) {
  std::shared_ptr<dynamodb::TransactionRepo> transaction_repo;
  std::shared_ptr<dynamodb::ChargeRepo> charge_repo;
  std::shared_ptr<domain::repository::CommunicationTemplateRepository> template_repo = deps.template_repo;
  if (deps.store_client) {
    transaction_repo = dynamodb::NewTransactionRepo(deps.store_client, deps.table_name);
    charge_repo = dynamodb::NewChargeRepo(deps.store_client, deps.table_name);
    // A template repository from the caller takes precedence; one is built here only when none was
    // given and a store client exists.
    if (!template_repo) template_repo = dynamodb::NewCommunicationTemplateRepo(deps.store_client, deps.table_name);
  }

  LedgerParts parts;
  parts.finance.record_transaction = finance::NewRecordTransaction(transaction_repo);
  parts.finance.list_transactions = finance::NewListTransactions(transaction_repo);
  parts.finance.update_transaction = finance::NewUpdateTransaction(transaction_repo);
  parts.finance.delete_transaction = finance::NewDeleteTransaction(transaction_repo);
  // The reconciliation below wraps this same instance, which is also returned in the parts, so
  // every user of it computes from the same repositories and zone.
  parts.period_summary = finance::NewCalculatePeriodSummary(transaction_repo, deps.payment_repo, charge_repo,
                                                         deps.clock ? deps.clock->Location() : nullptr);
  parts.finance.calculate_reconciliation = finance::NewCalculateReconciliation(parts.period_summary);
  // The residences and the payments from one read of the community's partition.
  std::shared_ptr<dynamodb::CommunityLedgerRepo> ledger;
  // Only the dashboard reads through this repository. The period summary and the notices keep
  // using the repositories passed in through deps.
  if (deps.store_client) ledger = dynamodb::NewCommunityLedgerRepo(deps.store_client, deps.table_name);
  parts.dashboard = application::payment::NewGetDashboardKPIs(ledger, deps.tenant_repo, charge_repo, deps.clock);
  // The values are matched by position, so their order must follow NoticeDeps. The reminder and
  // the delinquency notice are both built from this one set.
  application::notification::NoticeDeps notices{deps.residence_repo,     deps.payment_repo, deps.tenant_repo,
                                                template_repo,           deps.notification_repo,
                                                deps.email_sender,       deps.clock};
  parts.reminder = application::notification::NewSendPaymentReminder(notices);
  parts.delinquency_notice = application::notification::NewSendDelinquencyNotice(notices);
  // This is the object the period summary and the dashboard already hold, so sharing it avoids a
  // second repository on the same table.
  parts.charge_repo = charge_repo;
  return parts;
}

LedgerControllers NewLedgerControllers(const LedgerParts& parts, base::HandlerWrapperPtr staff_auth) {
  LedgerControllers c;
  c.dashboard = adapters::controller::NewDashboardController(parts.dashboard, staff_auth);
  c.notification =
      adapters::controller::NewNotificationController(parts.reminder, parts.delinquency_notice, staff_auth);
  c.finance = adapters::controller::NewFinanceController(parts.finance, staff_auth);
  return c;
}

}  // namespace tolvia::main
