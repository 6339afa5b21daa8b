#pragma once
// Wiring of the staff use cases onto the user pool.

#include <memory>

#include "internal/adapters/controller/staff_controller.hpp"

namespace tolvia::infrastructure::cognito {
class Client;
}
namespace tolvia::domain::repository {
class StaffRepository;
class TenantRepository;
class NotificationRepository;
class InvitationRepository;
}  // namespace tolvia::domain::repository
namespace tolvia::application::ports {
class EmailSender;
}
namespace tolvia::application::staff {
class RecordStaffVersion;
}

namespace tolvia::main {

struct StaffWiring {
  adapters::controller::StaffUseCases use_cases;
  // Built only when the staff repository exists.
  std::shared_ptr<application::staff::RecordStaffVersion> recorder;
};

// The six staff use cases (one membership sync shared by the role change and the
// deletion) and the version record. Any argument may be null: the use cases then
// fail or skip as they say. The invitations tell the create and the deletion
// whether another community's pending invitation needs an account.
StaffWiring InitStaff(std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                      std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                      std::shared_ptr<infrastructure::cognito::Client> user_pool,
                      std::shared_ptr<application::ports::EmailSender> email_sender,
                      std::shared_ptr<domain::repository::NotificationRepository> notification_repo,
                      std::shared_ptr<domain::repository::InvitationRepository> invitation_repo = nullptr);

}  // namespace tolvia::main
