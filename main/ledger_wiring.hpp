#pragma once
// The wiring of the ledger's books and figures: income and expense
// transactions, the period summary and reconciliation, the dashboard figures,
// and payment reminders and delinquency notices, with their three controllers.

#include <memory>
#include <string>

#include "internal/adapters/controller/dashboard_controller.hpp"
#include "internal/adapters/controller/finance_controller.hpp"
#include "internal/base/handler.hpp"

namespace tolvia::domain::clock {
class Clock;
}
namespace tolvia::domain::repository {
class ChargeRepository;
class CommunicationTemplateRepository;
class NotificationRepository;
class PaymentRepository;
class ResidenceRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository
namespace tolvia::application::ports {
class EmailSender;
}
namespace tolvia::application::finance {
class CalculatePeriodSummaryUseCase;
}
namespace tolvia::application::payment {
class GetDashboardKPIsUseCase;
}
namespace tolvia::application::notification {
class SendDelinquencyNoticeUseCase;
class SendPaymentReminderUseCase;
}  // namespace tolvia::application::notification
namespace tolvia::infrastructure::dynamodb {
class TableClient;
}

namespace tolvia::main {

struct LedgerDeps {
  // The data-store client and table; without a client no repository of this
  // area is built and its operations fail when called.
  std::shared_ptr<infrastructure::dynamodb::TableClient> store_client;
  std::string table_name;
  std::shared_ptr<domain::repository::ResidenceRepository> residence_repo;
  std::shared_ptr<domain::repository::PaymentRepository> payment_repo;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo;
  std::shared_ptr<domain::repository::NotificationRepository> notification_repo;
  // The communication wiring's template repository; when none is given one is
  // built on the same table.
  std::shared_ptr<domain::repository::CommunicationTemplateRepository> template_repo;
  std::shared_ptr<application::ports::EmailSender> email_sender;  // none without a queue
  std::shared_ptr<const domain::clock::Clock> clock;
};

struct LedgerParts {
  adapters::controller::FinanceUseCases finance;
  // Shared with the income statement of the reports.
  std::shared_ptr<application::finance::CalculatePeriodSummaryUseCase> period_summary;
  std::shared_ptr<application::payment::GetDashboardKPIsUseCase> dashboard;
  std::shared_ptr<application::notification::SendPaymentReminderUseCase> reminder;
  std::shared_ptr<application::notification::SendDelinquencyNoticeUseCase> delinquency_notice;
  // The one charge repository, shared with the charge use cases (none without a store).
  std::shared_ptr<domain::repository::ChargeRepository> charge_repo;
};

LedgerParts InitLedger(const LedgerDeps& deps);

struct LedgerControllers {
  std::shared_ptr<adapters::controller::DashboardController> dashboard;
  std::shared_ptr<adapters::controller::NotificationController> notification;
  std::shared_ptr<adapters::controller::FinanceController> finance;
};

// All three behind `staff_auth` (administrators and treasurers).
LedgerControllers NewLedgerControllers(const LedgerParts& parts, base::HandlerWrapperPtr staff_auth);

}  // namespace tolvia::main
