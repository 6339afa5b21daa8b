#pragma once
// CommunityController: the signed-in person's memberships and the switch of the
// session's active community.

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"

namespace tolvia::domain::repository {
class StaffRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository
namespace tolvia::application::ports {
class SessionStore;
}

namespace tolvia::adapters::controller {

class CommunityController final : public ShellContextHolder {
 public:
  // `tenant_repo` may be null (names then stay empty); `session` null means the
  // process-wide session store.
  CommunityController(std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                      std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                      base::HandlerWrapperPtr auth, base::log::LoggerPtr logger = nullptr,
                      std::shared_ptr<application::ports::SessionStore> session = nullptr);

  // {token} -> {"communities": [CommunityResponse...]}.
  base::Result<base::Json> ListMyCommunities(const base::Request& request);
  // {token, tenantId} -> {tenantId, tenantName, role}. Only an active membership
  // of the caller can become the active community.
  base::Result<base::Json> SwitchCommunity(const base::Request& request);

 private:
  std::string TenantName(const base::Context& ctx, const std::string& tenant_id) const;

  std::shared_ptr<domain::repository::StaffRepository> staff_repo_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  base::HandlerWrapperPtr auth_;
  LoggingMiddleware log_;
  std::shared_ptr<application::ports::SessionStore> session_;
};

std::shared_ptr<CommunityController> NewCommunityController(
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo, base::HandlerWrapperPtr auth,
    base::log::LoggerPtr logger = nullptr);

shell::BoundObject BindCommunityController(std::shared_ptr<CommunityController> controller);

}  // namespace tolvia::adapters::controller
