/*
 * Builds the staff use cases from the repositories, the user pool and the email sender, and
 * returns them in one StaffWiring. The use cases share the same repository objects, one accounts
 * adapter and one membership sync.
 */
#include "main/staff_wiring.hpp"

#include "internal/application/staff/staff.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/user_pool_accounts.hpp"
#include "main/invitation_wiring.hpp"

namespace tolvia::main {

namespace staff = application::staff;

StaffWiring InitStaff(std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                      std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                      std::shared_ptr<infrastructure::cognito::Client> user_pool,
                      std::shared_ptr<application::ports::EmailSender> email_sender,
                      std::shared_ptr<domain::repository::NotificationRepository> notification_repo,
                      std::shared_ptr<domain::repository::InvitationRepository> invitation_repo) {
  // Stays null without a user pool, and is then passed on as null to the use cases that take it.
  std::shared_ptr<infrastructure::cognito::UserPoolAccounts> accounts;
  if (user_pool) accounts = std::make_shared<infrastructure::cognito::UserPoolAccounts>(user_pool);
  auto sync = NewPoolMembershipSync(user_pool);

  StaffWiring out;
  // The one adapter fills two parameters here, as it does for the password reset below.
  out.use_cases.create_staff =
      staff::NewCreateStaff(staff_repo, tenant_repo, accounts, accounts, email_sender, notification_repo, invitation_repo);
  out.use_cases.list_staff_by_tenant = staff::NewListStaffByTenant(staff_repo);
  out.use_cases.change_staff_role = staff::NewChangeStaffRole(staff_repo, sync);
  out.use_cases.deactivate_staff = staff::NewDeactivateStaff(staff_repo, accounts);
  out.use_cases.delete_staff = staff::NewDeleteStaff(staff_repo, accounts, sync, invitation_repo);
  out.use_cases.reset_staff_password = staff::NewResetStaffPassword(staff_repo, tenant_repo, accounts, email_sender, sync,
                                                                   accounts);
  // Without a staff repository the recorder is left unset, so callers must check it before use.
  if (staff_repo) out.recorder = staff::NewRecordStaffVersion(staff_repo);
  return out;
}

}  // namespace tolvia::main
