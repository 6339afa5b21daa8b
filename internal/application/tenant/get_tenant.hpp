#pragma once
// Reading the settings of one community.

#include <memory>
#include <string_view>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/tenant.hpp"

namespace tolvia::domain::repository {
class TenantRepository;
}

namespace tolvia::application::tenant {

// "tenant not found", compared by identity.
const base::Error& ErrTenantNotFound();

// The contract through which controllers read a community.
class GetTenantUseCase {
 public:
  virtual ~GetTenantUseCase();
  virtual base::Result<domain::entity::Tenant> Execute(const base::Context& ctx,
                                                       std::string_view tenant_id) = 0;
};

class GetTenant final : public GetTenantUseCase {
 public:
  explicit GetTenant(std::shared_ptr<domain::repository::TenantRepository> repo)
      : repo_(std::move(repo)) {}

  // An empty ID: "tenant id cannot be empty"; the store's error unchanged; no
  // community: ErrTenantNotFound().
  base::Result<domain::entity::Tenant> Execute(const base::Context& ctx,
                                               std::string_view tenant_id) override;

 private:
  std::shared_ptr<domain::repository::TenantRepository> repo_;
};

std::shared_ptr<GetTenant> NewGetTenant(std::shared_ptr<domain::repository::TenantRepository> repo);

}  // namespace tolvia::application::tenant
