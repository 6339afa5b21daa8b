#pragma once
// The messaging objects behind the communication controller: the renderer,
// the stores, the sender registry, the batch manager, the template operations,
// the placeholder resolver and the batch sending.

#include <memory>
#include <string>

#include "internal/adapters/controller/communication_controller.hpp"
#include "internal/base/handler.hpp"
#include "internal/base/log.hpp"

namespace tolvia::application::ports {
class Sender;
}
namespace tolvia::domain::clock {
class Clock;
}
namespace tolvia::domain::repository {
class CommunicationTemplateRepository;
}
namespace tolvia::infrastructure::dynamodb {
class TableClient;
}

namespace tolvia::main {

struct CommunicationWiring {
  std::shared_ptr<infrastructure::dynamodb::TableClient> store_client;  // null: no store
  std::string table_name;
  std::shared_ptr<application::ports::Sender> sender;  // null: no queue configured
  base::HandlerWrapperPtr admin_auth;
  base::log::LoggerPtr logger;
  base::HandlerWrapperPtr staff_auth;
  // The configured clock: "the current month" of placeholders is the same as
  // that of reminders and notices.
  std::shared_ptr<const domain::clock::Clock> clock;
};

struct CommunicationParts {
  std::shared_ptr<adapters::controller::CommunicationController> controller;
  // For the reminder and delinquency-notice use cases (null without a store).
  std::shared_ptr<domain::repository::CommunicationTemplateRepository> template_repo;
};

CommunicationParts InitCommunicationController(const CommunicationWiring& w);

}  // namespace tolvia::main
