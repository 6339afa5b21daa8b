/*
 * Reads and saves the settings of one community on behalf of the shell. Both calls go through the
 * same frame: RunCall gets a deadline, an access wrapper and a body, InCommunity supplies that
 * body with the tenant id, and the body passes the id to a use case and turns the returned
 * community into JSON. The two calls differ in the wrapper they pass, and they share one error for
 * a use case that was not supplied.
 */
#include "internal/adapters/controller/tenant_controller.hpp"

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/tenant_dto.hpp"
#include "internal/adapters/mapper/tenant_mapper.hpp"
#include "internal/application/tenant/get_tenant.hpp"
#include "internal/application/tenant/update_tenant.hpp"

namespace tolvia::adapters::controller {

namespace {
TOLVIA_DEFINE_ERROR(ErrNotConfigured, "tenant settings not configured")
}  // namespace

// Neither use case is checked here. Each method checks its own when it is called, so a controller
// holding just one of them can still be built.
TenantController::TenantController(std::shared_ptr<application::tenant::GetTenantUseCase> get_tenant,
                                   std::shared_ptr<application::tenant::UpdateTenantUseCase> update_tenant,
                                   base::HandlerWrapperPtr admin_auth,
                                   base::HandlerWrapperPtr admin_treasurer_auth,
                                   base::log::LoggerPtr logger)
    : get_tenant_(std::move(get_tenant)),
      update_tenant_(std::move(update_tenant)),
      admin_auth_(std::move(admin_auth)),
      admin_treasurer_auth_(std::move(admin_treasurer_auth)),
      log_(NewLoggingMiddleware(std::move(logger))) {}

base::Result<base::Json> TenantController::GetTenant(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_treasurer_auth_,
             InCommunity([this](const base::Context& ctx, const std::string& tenant_id) -> base::Result<base::Json> {
               // Comes before the pointer is used below; TOLVIA_TRY leaves the lambda with the
               // error instead of going on to Execute.
               TOLVIA_TRY(Need(get_tenant_, ErrNotConfigured()));
               TOLVIA_TRY_ASSIGN(auto community, get_tenant_->Execute(ctx, tenant_id));
               return dto::ToJson(mapper::ToTenantResponse(community));
             }),
             request);
}

base::Result<base::Json> TenantController::UpdateTenant(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_auth_,
             WithRequestTerms(TermsOf<dto::UpdateTenantRequest>(),
             InCommunity<dto::UpdateTenantRequest>([this](const base::Context& ctx, const dto::UpdateTenantRequest& in,
                                                          const std::string& tenant_id) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(update_tenant_, ErrNotConfigured()));
               // The tenant id comes from InCommunity, apart from the decoded request, and the
               // mapper joins the two into the use case's input.
               TOLVIA_TRY_ASSIGN(auto community, update_tenant_->Execute(ctx, mapper::ToUpdateTenantInput(tenant_id, in)));
               return dto::ToJson(mapper::ToTenantResponse(community));
             })),
             request);
}

// The two wrappers have the same type, so swapping them compiles and would put saving behind the
// wrapper that also admits treasurers.
std::shared_ptr<TenantController> NewTenantController(
    std::shared_ptr<application::tenant::GetTenantUseCase> get_tenant,
    std::shared_ptr<application::tenant::UpdateTenantUseCase> update_tenant,
    base::HandlerWrapperPtr admin_auth, base::HandlerWrapperPtr admin_treasurer_auth,
    base::log::LoggerPtr logger) {
  return std::make_shared<TenantController>(std::move(get_tenant), std::move(update_tenant),
                                            std::move(admin_auth), std::move(admin_treasurer_auth),
                                            std::move(logger));
}

shell::BoundObject BindTenantController(std::shared_ptr<TenantController> controller) {
  shell::BoundObject object("TenantController");
  // The string is the name registered on the bound object; renaming the C++ method does not change
  // it.
  BindRequest(object, controller, "GetTenant", &TenantController::GetTenant);
  BindRequest(object, controller, "UpdateTenant", &TenantController::UpdateTenant);
  return object;
}

}  // namespace tolvia::adapters::controller
