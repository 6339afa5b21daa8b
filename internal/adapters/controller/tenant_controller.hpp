#pragma once
// TenantController: the settings of the active community (name, due day,
// delinquency months and the two template texts).

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"

namespace tolvia::application::tenant {
class GetTenantUseCase;
class UpdateTenantUseCase;
}  // namespace tolvia::application::tenant

namespace tolvia::adapters::controller {

class TenantController final : public ShellContextHolder {
 public:
  // `admin_auth` admits "admin"; `admin_treasurer_auth` admits "admin" and "treasurer".
  TenantController(std::shared_ptr<application::tenant::GetTenantUseCase> get_tenant,
                   std::shared_ptr<application::tenant::UpdateTenantUseCase> update_tenant,
                   base::HandlerWrapperPtr admin_auth, base::HandlerWrapperPtr admin_treasurer_auth,
                   base::log::LoggerPtr logger = nullptr);

  // {token} -> TenantResponse of the active community (administrators and treasurers).
  base::Result<base::Json> GetTenant(const base::Request& request);
  // UpdateTenantRequest -> TenantResponse of the updated community (administrators).
  base::Result<base::Json> UpdateTenant(const base::Request& request);

 private:
  std::shared_ptr<application::tenant::GetTenantUseCase> get_tenant_;
  std::shared_ptr<application::tenant::UpdateTenantUseCase> update_tenant_;
  base::HandlerWrapperPtr admin_auth_;
  base::HandlerWrapperPtr admin_treasurer_auth_;
  LoggingMiddleware log_;
};

std::shared_ptr<TenantController> NewTenantController(
    std::shared_ptr<application::tenant::GetTenantUseCase> get_tenant,
    std::shared_ptr<application::tenant::UpdateTenantUseCase> update_tenant,
    base::HandlerWrapperPtr admin_auth, base::HandlerWrapperPtr admin_treasurer_auth,
    base::log::LoggerPtr logger = nullptr);

// The bound object "TenantController" with GetTenant and UpdateTenant.
shell::BoundObject BindTenantController(std::shared_ptr<TenantController> controller);

}  // namespace tolvia::adapters::controller
