/*
 * Declares the controller and the set of use cases it is built from. A caller fills StaffUseCases,
 * creates the controller with NewStaffController and passes it to BindStaffController, which makes
 * its methods callable by name.
 */
#pragma once
// StaffController: the staff accounts of the active community, for its
// administrators only.

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"

namespace tolvia::application::staff {
// Declaring the names is enough here, because this header only holds shared pointers to them. Code
// that calls Execute has to include the full definitions.
class CreateStaffUseCase;
class ListStaffByTenantUseCase;
class ChangeStaffRoleUseCase;
class DeactivateStaffUseCase;
class DeleteStaffUseCase;
class ResetStaffPasswordUseCase;
}  // namespace tolvia::application::staff

namespace tolvia::adapters::controller {

// Any pointer may be null: the method that needs it then answers with an error. The types all
// differ, so filling the fields in the wrong order does not compile.
struct StaffUseCases {
  std::shared_ptr<application::staff::CreateStaffUseCase> create_staff;
  std::shared_ptr<application::staff::ListStaffByTenantUseCase> list_staff_by_tenant;
  std::shared_ptr<application::staff::ChangeStaffRoleUseCase> change_staff_role;
  std::shared_ptr<application::staff::DeactivateStaffUseCase> deactivate_staff;
  std::shared_ptr<application::staff::DeleteStaffUseCase> delete_staff;
  std::shared_ptr<application::staff::ResetStaffPasswordUseCase> reset_staff_password;
};

class StaffController final : public ShellContextHolder {
 public:
  // `auth` admits "admin" only.
  StaffController(StaffUseCases use_cases, base::HandlerWrapperPtr auth,
                  base::log::LoggerPtr logger = nullptr);

  base::Result<base::Json> ListStaff(const base::Request& request);
  base::Result<base::Json> CreateStaff(const base::Request& request);
  base::Result<base::Json> ChangeStaffRole(const base::Request& request);
  base::Result<base::Json> DeactivateStaff(const base::Request& request);
  base::Result<base::Json> DeleteStaff(const base::Request& request);
  base::Result<base::Json> ResetStaffPassword(const base::Request& request);

 private:
  // Handlers refer to these pointers while a call runs, so they must not be replaced after
  // construction.
  StaffUseCases uc_;
  base::HandlerWrapperPtr auth_;
  // Also supplies the logger for the warning about an unconfirmed welcome email.
  LoggingMiddleware log_;
};

std::shared_ptr<StaffController> NewStaffController(StaffUseCases use_cases, base::HandlerWrapperPtr auth,
                                                    base::log::LoggerPtr logger = nullptr);

// The bound object "StaffController" with its six methods.
shell::BoundObject BindStaffController(std::shared_ptr<StaffController> controller);

}  // namespace tolvia::adapters::controller
