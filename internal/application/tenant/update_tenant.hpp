#pragma once
// Changing the settings of one community.

#include <memory>
#include <optional>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/tenant.hpp"

namespace tolvia::domain::repository {
class TenantRepository;
}

namespace tolvia::application::tenant {

struct UpdateTenantInput {
  std::string tenant_id;
  std::string name;
  int due_day = 0;
  int delinquency_months = 0;
  // A template text that is not given (std::nullopt) keeps the stored text; an
  // empty text given on purpose clears it.
  std::optional<std::string> reminder_template;
  std::optional<std::string> delinquency_template;
};

class UpdateTenantUseCase {
 public:
  virtual ~UpdateTenantUseCase();
  virtual base::Result<domain::entity::Tenant> Execute(const base::Context& ctx,
                                                       const UpdateTenantInput& input) = 0;
};

class UpdateTenant final : public UpdateTenantUseCase {
 public:
  explicit UpdateTenant(std::shared_ptr<domain::repository::TenantRepository> repo)
      : repo_(std::move(repo)) {}

  // In order: "tenant id cannot be empty"; "tenant name cannot be empty" (before
  // the store is read); the store's error; "tenant not found"; the settings'
  // own refusals; the store's update error. Answers the community as stored.
  base::Result<domain::entity::Tenant> Execute(const base::Context& ctx,
                                               const UpdateTenantInput& input) override;

 private:
  std::shared_ptr<domain::repository::TenantRepository> repo_;
};

std::shared_ptr<UpdateTenant> NewUpdateTenant(
    std::shared_ptr<domain::repository::TenantRepository> repo);

}  // namespace tolvia::application::tenant
