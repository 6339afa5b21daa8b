#pragma once
// The three report use cases behind the report controller.

#include <memory>
#include <string>

#include "internal/adapters/controller/report_controller.hpp"

namespace tolvia::application::finance {
class CalculatePeriodSummaryUseCase;
}
namespace tolvia::domain::clock {
class Clock;
}
namespace tolvia::domain::repository {
class PaymentRepository;
class ResidenceRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository
namespace tolvia::infrastructure::dynamodb {
class TableClient;
}

namespace tolvia::main {

struct ReportWiring {
  std::shared_ptr<infrastructure::dynamodb::TableClient> store_client;  // null: no store
  std::string table_name;
  std::shared_ptr<domain::repository::ResidenceRepository> residence_repo;
  std::shared_ptr<domain::repository::PaymentRepository> payment_repo;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo;
  std::shared_ptr<application::finance::CalculatePeriodSummaryUseCase> period_summary;
  std::shared_ptr<application::ports::EmailSender> email_sender;  // null: no queue
  base::HandlerWrapperPtr staff_auth;
  std::shared_ptr<const domain::clock::Clock> clock;  // the configured zone of dates and "the current month"
};

std::shared_ptr<adapters::controller::ReportController> InitReportController(const ReportWiring& w);

}  // namespace tolvia::main
