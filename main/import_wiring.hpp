#pragma once
// The yearly payment import's parts: the store's import writer adapted to the
// import's writer contract, the import (with the writer) and its dry run (the
// import's pipeline alone), and the administrators' wrapper they run behind.

#include <memory>
#include <string>

#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/base/log.hpp"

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

struct ImportWiring {
  std::shared_ptr<infrastructure::dynamodb::TableClient> store_client;  // none: no writer
  std::string table_name;
  std::shared_ptr<domain::repository::PaymentRepository> payment_repo;
  std::shared_ptr<domain::repository::ResidenceRepository> residence_repo;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo;
  std::shared_ptr<const domain::clock::Clock> clock;
  base::HandlerWrapperPtr admin_auth;
  base::log::LoggerPtr logger;
};

adapters::controller::PaymentImportUseCases InitPaymentImport(const ImportWiring& w);

}  // namespace tolvia::main
