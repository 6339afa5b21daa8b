/*
 * Changes a community by reading it, applying the new settings to a local entity and writing that
 * entity back. Input checks come first, so a bad request costs no store access. The entity judges
 * the day and month values itself, and its refusal ends the call before the write.
 */
#include "internal/application/tenant/update_tenant.hpp"

#include "internal/application/tenant/get_tenant.hpp"
#include "internal/domain/repository/tenant_repository.hpp"

namespace tolvia::application::tenant {

namespace {
TOLVIA_DEFINE_ERROR(ErrTenantIDEmpty, "tenant id cannot be empty")
TOLVIA_DEFINE_ERROR(ErrTenantNameEmpty, base::Invalid("name"), "tenant name cannot be empty")
TOLVIA_DEFINE_ERROR(ErrNoRepository, "tenant repository not configured")
}  // namespace

UpdateTenantUseCase::~UpdateTenantUseCase() = default;

base::Result<domain::entity::Tenant> UpdateTenant::Execute(const base::Context& ctx,
                                                           const UpdateTenantInput& input) {
  if (input.tenant_id.empty()) return base::Fail(ErrTenantIDEmpty());
  if (input.name.empty()) return base::Fail(ErrTenantNameEmpty());
  if (!repo_) return base::Fail(ErrNoRepository());

  TOLVIA_TRY_ASSIGN(auto found, repo_->FindByID(ctx, input.tenant_id));
  if (!found.has_value()) return base::Fail(ErrTenantNotFound());
  domain::entity::Tenant community = std::move(*found);

  // A template text left out of the request keeps what is stored.
  const std::string reminder = input.reminder_template.value_or(community.ReminderTemplate());
  // value_or falls back only on std::nullopt, so a given empty text passes through and clears the
  // stored one.
  const std::string delinquency =
      input.delinquency_template.value_or(community.DelinquencyTemplate());
  // This alters only the local entity; a refusal returns before Update, leaving the store as it
  // was.
  if (auto st = community.UpdateSettings(input.name, input.due_day, input.delinquency_months,
                                         reminder, delinquency);
      !st) {
    return base::Fail(st.error());
  }
  TOLVIA_TRY(repo_->Update(ctx, community));
  return community;
}

std::shared_ptr<UpdateTenant> NewUpdateTenant(
    std::shared_ptr<domain::repository::TenantRepository> repo) {
  return std::make_shared<UpdateTenant>(std::move(repo));
}

}  // namespace tolvia::application::tenant
