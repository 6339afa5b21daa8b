#pragma once
// Wiring of the invitation and staff use cases onto the user pool and the store:
// the adapters through which the user-pool client meets the use cases' ports,
// and the builders the composition root calls.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/adapters/controller/invitation_controller.hpp"
#include "internal/application/invitation/ports.hpp"
#include "internal/application/staff/ports.hpp"

namespace tolvia::infrastructure::cognito {
class Client;
class MembershipSync;
}  // namespace tolvia::infrastructure::cognito
namespace tolvia::infrastructure::dynamodb {
class DynamoDBClient;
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
}
namespace tolvia::application::invitation {
class AcceptInvitationOnFirstLogin;
}

namespace tolvia::adapters::controller {

// The user-pool client as the account ports of the invitation and staff use
// cases (user name = e-mail address).
class UserPoolAccounts final : public application::invitation::UserCreator,
                               public application::invitation::UserRemover,
                               public application::staff::UserCreator,
                               public application::staff::UserDeleter,
                               public application::staff::UserPasswordResetter {
 public:
  explicit UserPoolAccounts(std::shared_ptr<infrastructure::cognito::Client> client)
      : client_(std::move(client)) {}

  base::Status CreateUser(const base::Context& ctx, std::string_view email, std::string_view temporary_password,
                          std::string_view role, std::string_view tenant_id) override;
  // The pool's "UsernameExistsException".
  bool IsUserExists(const base::Error& err) const override;
  base::Result<bool> AwaitsFirstSignIn(const base::Context& ctx, std::string_view email) override;
  base::Status SetTemporaryPassword(const base::Context& ctx, std::string_view email,
                                    std::string_view temporary_password) override;
  base::Status DeleteUser(const base::Context& ctx, std::string_view user_name) override;
  base::Status RemoveUserFromGroup(const base::Context& ctx, std::string_view user_name,
                                   std::string_view group) override;
  base::Status SetUserPassword(const base::Context& ctx, std::string_view user_name, std::string_view password,
                               bool permanent) override;

 private:
  std::shared_ptr<infrastructure::cognito::Client> client_;
};

// The pool's membership sync as the sync port of both packages.
class PoolMembershipSync final : public application::invitation::MembershipSync,
                                 public application::staff::MembershipSync {
 public:
  explicit PoolMembershipSync(std::shared_ptr<infrastructure::cognito::MembershipSync> sync)
      : sync_(std::move(sync)) {}
  base::Status SyncPrimaryTenant(const base::Context& ctx, std::string_view email,
                                 const std::vector<domain::entity::Staff>& memberships) override;
  base::Status SyncPrimaryGroup(const base::Context& ctx, std::string_view email,
                                const std::vector<domain::entity::Staff>& memberships) override;

 private:
  std::shared_ptr<infrastructure::cognito::MembershipSync> sync_;
};

// A membership sync on the user-pool client (null without a client).
std::shared_ptr<PoolMembershipSync> NewPoolMembershipSync(std::shared_ptr<infrastructure::cognito::Client> client);

struct InvitationWiring {
  std::shared_ptr<infrastructure::dynamodb::DynamoDBClient> store_client;  // may be null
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
std::shared_ptr<InvitationController> InitInvitationController(const InvitationWiring& w);

// The acceptor of the first sign-in, or null when the store client, the staff
// repository or the user-pool client is missing.
std::shared_ptr<application::invitation::AcceptInvitationOnFirstLogin> InitAcceptInvitationOnFirstLogin(
    std::shared_ptr<infrastructure::dynamodb::DynamoDBClient> store_client, std::string table_name,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<infrastructure::cognito::Client> user_pool, std::shared_ptr<const domain::clock::Clock> clock);

}  // namespace tolvia::adapters::controller
