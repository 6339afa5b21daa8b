#pragma once
// Wiring of the invitation use cases onto the user pool and the store: the
// builders the composition root calls.

#include <memory>
#include <string>

#include "internal/adapters/controller/invitation_controller.hpp"

namespace tolvia::infrastructure::cognito {
class Client;
}
namespace tolvia::infrastructure::dynamodb {
class TableClient;
}
namespace tolvia::domain::repository {
class StaffRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository
namespace tolvia::domain::clock {
class Clock;
}
namespace tolvia::application::ports {
class EmailSender;
class MembershipSync;
}  // namespace tolvia::application::ports
namespace tolvia::application::invitation {
class AcceptInvitationOnFirstLogin;
}

namespace tolvia::main {

// A membership sync on the user-pool client (null without a client).
std::shared_ptr<application::ports::MembershipSync> NewPoolMembershipSync(
    std::shared_ptr<infrastructure::cognito::Client> client);

struct InvitationWiring {
  std::shared_ptr<infrastructure::dynamodb::TableClient> store_client;  // may be null
  std::string table_name;
  std::shared_ptr<domain::repository::StaffRepository> staff_repo;    // may be null
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo;  // may be null
  std::shared_ptr<infrastructure::cognito::Client> user_pool;         // may be null
  std::shared_ptr<const domain::clock::Clock> clock;                  // may be null
  std::shared_ptr<application::ports::EmailSender> email_sender;      // null: no queue configured
  base::HandlerWrapperPtr auth;        // admits "admin" and "treasurer"
  base::HandlerWrapperPtr admin_auth;  // admits "admin"
  base::log::LoggerPtr logger;         // null: the process's default logger
};

// One invitation store (with the clock) shared by the five use cases, one
// membership sync, and the controller. When the store client, the staff
// repository or the user-pool client is missing, the controller holds no use
// cases and every operation fails with "invitations not configured".
std::shared_ptr<adapters::controller::InvitationController> InitInvitationController(const InvitationWiring& w);

// The acceptor of the first sign-in, or null when the store client, the staff
// repository or the user-pool client is missing.
std::shared_ptr<application::invitation::AcceptInvitationOnFirstLogin> InitAcceptInvitationOnFirstLogin(
    std::shared_ptr<infrastructure::dynamodb::TableClient> store_client, std::string table_name,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<infrastructure::cognito::Client> user_pool, std::shared_ptr<const domain::clock::Clock> clock);

}  // namespace tolvia::main
