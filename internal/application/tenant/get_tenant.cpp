/*
 * Reads one community by ID: the ID and the repository pointer are checked before the lookup, and
 * a lookup that succeeds but holds no value becomes ErrTenantNotFound, so callers can tell absence
 * from a store failure.
 */
#include "internal/application/tenant/get_tenant.hpp"

#include "internal/domain/repository/tenant_repository.hpp"

namespace tolvia::application::tenant {

namespace {
TOLVIA_DEFINE_ERROR(ErrTenantIDEmpty, "tenant id cannot be empty")
TOLVIA_DEFINE_ERROR(ErrNoRepository, "tenant repository not configured")
}  // namespace

// Stays outside the unnamed namespace because UpdateTenant returns it too, and comparison by
// identity needs both to share it.
TOLVIA_DEFINE_ERROR(ErrTenantNotFound, "tenant not found")

GetTenantUseCase::~GetTenantUseCase() = default;

base::Result<domain::entity::Tenant> GetTenant::Execute(const base::Context& ctx,
                                                        std::string_view tenant_id) {
  if (tenant_id.empty()) return base::Fail(ErrTenantIDEmpty());
  if (!repo_) return base::Fail(ErrNoRepository());
  TOLVIA_TRY_ASSIGN(auto found, repo_->FindByID(ctx, tenant_id));
  if (!found.has_value()) return base::Fail(ErrTenantNotFound());
  return std::move(*found);
}

std::shared_ptr<GetTenant> NewGetTenant(std::shared_ptr<domain::repository::TenantRepository> repo) {
  return std::make_shared<GetTenant>(std::move(repo));
}

}  // namespace tolvia::application::tenant
