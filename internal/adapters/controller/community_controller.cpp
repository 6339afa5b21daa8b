/*
 * Lists the communities the signed-in person belongs to and switches the session to another of
 * them. Both methods get the caller from AsCaller and look up that person's memberships by email
 * address, across communities. The listing marks the community of the caller's current membership,
 * while a switch writes the chosen one to the session store. Community names come from a separate
 * repository and are optional: a missing name never fails a call.
 */
#include "internal/adapters/controller/community_controller.hpp"

#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/community_dto.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/session_store.hpp"

namespace tolvia::adapters::controller {

namespace {

namespace ports = application::ports;

TOLVIA_DEFINE_ERROR(ErrNoStaffRepo, "staff repository not configured")

}  // namespace

// A null staff repository is accepted here and reported by each call as ErrNoStaffRepo, so the
// error appears on use and not at start-up.
CommunityController::CommunityController(std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                                         std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                                         base::HandlerWrapperPtr auth, base::log::LoggerPtr logger,
                                         std::shared_ptr<ports::SessionStore> session)
    : staff_repo_(std::move(staff_repo)),
      tenant_repo_(std::move(tenant_repo)),
      auth_(std::move(auth)),
      log_(NewLoggingMiddleware(std::move(logger))),
      session_(session ? std::move(session) : ports::ProcessSessionStore()) {}

// Returns empty text in three cases: no repository, a failed lookup, and a community that is not
// stored. The two tests on found differ: the first catches the error, the second a lookup that
// succeeded but found nothing.
std::string CommunityController::TenantName(const base::Context& ctx, const std::string& tenant_id) const {
  if (!tenant_repo_) return "";
  auto found = tenant_repo_->FindByID(ctx, tenant_id);
  if (!found || !found->has_value()) return "";
  return (*found)->Name();
}

base::Result<base::Json> CommunityController::ListMyCommunities(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             AsCaller([this](const base::Context& ctx, const domain::entity::Staff& caller) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(staff_repo_, ErrNoStaffRepo()));
               TOLVIA_TRY_ASSIGN(auto memberships, staff_repo_->FindMembershipsByEmail(ctx, caller.Email()));
               dto::ListCommunitiesResponse out;
               for (const auto& m : memberships) {
                 // Each membership costs one name lookup under the call's shared deadline.
                 // Inactive memberships are listed too, with their status, although
                 // SwitchCommunity refuses them. The active mark compares with the caller's own
                 // membership, not with the session store.
                 out.communities.push_back(dto::CommunityResponse{m.TenantID(), TenantName(ctx, m.TenantID()),
                                                                  m.Role().String(), m.Status().String(),
                                                                  m.TenantID() == caller.TenantID()});
               }
               return dto::ToJson(out);
             }),
             request);
}

base::Result<base::Json> CommunityController::SwitchCommunity(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             AsCaller<dto::SwitchCommunityRequest>([this](const base::Context& ctx, const dto::SwitchCommunityRequest& in,
                                                          const domain::entity::Staff& caller) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(staff_repo_, ErrNoStaffRepo()));
               TOLVIA_TRY_ASSIGN(auto memberships, staff_repo_->FindMembershipsByEmail(ctx, caller.Email()));
               // Points into memberships, which must stay alive and unchanged until the answer is
               // built. The comparison is exact, so an id in another letter case finds nothing and
               // target stays null.
               const domain::entity::Staff* target = nullptr;
               for (const auto& m : memberships) {
                 if (m.TenantID() == in.tenant_id) {
                   target = &m;
                   break;
                 }
               }
               // Only a membership the access wrapper would admit can become the
               // active community; anything else leaves the session as it was.
               if (!target || target->Status() != domain::entity::kStaffStatusActive) {
                 return base::Fail(ports::ErrForbidden());
               }
               // The only write to the session in this class, placed after every check that can
               // refuse. A failed name lookup in the answer below does not undo it; the name is
               // then just empty.
               session_->SetActiveTenant(target->TenantID());
               return dto::ToJson(dto::SwitchCommunityResponse{target->TenantID(),
                                                               TenantName(ctx, target->TenantID()),
                                                               target->Role().String()});
             }),
             request);
}

// Takes no session argument, so controllers made here share the process-wide store, and a switch
// made through one is visible to the others. To use a separate store, call the constructor
// directly, as the tests do.
std::shared_ptr<CommunityController> NewCommunityController(
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo, base::HandlerWrapperPtr auth,
    base::log::LoggerPtr logger) {
  return std::make_shared<CommunityController>(std::move(staff_repo), std::move(tenant_repo), std::move(auth),
                                               std::move(logger));
}

shell::BoundObject BindCommunityController(std::shared_ptr<CommunityController> controller) {
  shell::BoundObject object("CommunityController");
  BindRequest(object, controller, "ListMyCommunities", &CommunityController::ListMyCommunities);
  BindRequest(object, controller, "SwitchCommunity", &CommunityController::SwitchCommunity);
  return object;
}

}  // namespace tolvia::adapters::controller
