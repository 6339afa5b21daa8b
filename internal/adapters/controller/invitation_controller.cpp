/*
 * Turns requests about community invitations into use-case calls and their results into JSON. Each
 * handler goes through RunCall with the default deadline and one of two wrappers: the
 * administrators' one for creating, listing and revoking, the ordinary one for a member's own
 * invitations. InCommunity hands the first group a tenant id, and AsCaller hands the second the
 * signed-in staff member, so a request body never chooses the community an administrator works on
 * or the address a member acts for. The use-case pointers are shared state that may be empty, so
 * handlers check theirs before using it.
 */
#include "internal/adapters/controller/invitation_controller.hpp"

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/invitation_dto.hpp"
#include "internal/adapters/mapper/invitation_mapper.hpp"
#include "internal/application/invitation/errors.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/application/ports/request_context.hpp"

namespace tolvia::adapters::controller {

namespace {

namespace inv = application::invitation;

// Handlers pass this to Need with their use-case pointer before dereferencing it. A controller
// built from an empty InvitationUseCases can still be constructed, and its calls answer with this
// text.
TOLVIA_DEFINE_ERROR(ErrNotConfigured, "invitations not configured")
}  // namespace

// Both wrappers have the same type, so swapping them would still compile and would put the
// administrators' calls behind the ordinary wrapper. Use cases are stored unchecked here.
InvitationController::InvitationController(InvitationUseCases use_cases,
                                           std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                                           base::HandlerWrapperPtr auth, base::HandlerWrapperPtr admin_auth,
                                           base::log::LoggerPtr logger, base::Zone zone)
    : uc_(std::move(use_cases)),
      tenant_repo_(std::move(tenant_repo)),
      auth_(std::move(auth)),
      admin_auth_(std::move(admin_auth)),
      log_(NewLoggingMiddleware(std::move(logger))),
      zone_(zone) {}

// Display lookup that never fails: no repository, a failed read and an unknown id all give an
// empty name, so one unreadable community does not cost the member the whole list.
std::string InvitationController::TenantName(const base::Context& ctx, const std::string& tenant_id) const {
  if (!tenant_repo_) return "";
  auto found = tenant_repo_->FindByID(ctx, tenant_id);
  // The result wraps an optional, so the failed read has to be ruled out before asking whether a
  // tenant was found.
  if (!found || !found->has_value()) return "";
  return (*found)->Name();
}

base::Result<base::Json> InvitationController::CreateInvitation(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_auth_,
             WithUnknownOutcome(kInvitationOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::CreateInvitationRequest>({{"text", "name"}}, {"email", kEmailTooLong}),
             InCommunity<dto::CreateInvitationRequest>([this](const base::Context& ctx,
                                                              const dto::CreateInvitationRequest& in,
                                                              const std::string& tenant_id) -> base::Result<base::Json> {
               // InCommunity passes only the tenant id, so the administrator is read from the
               // context; the e-mail becomes the invitation's inviter.
               TOLVIA_TRY_ASSIGN(auto caller, CallerOf(ctx));
               // Parsed before the use case runs, so a key that does not parse ends the call with
               // nothing created.
               TOLVIA_TRY_ASSIGN(auto submission, domain::entity::SubmissionKey::Parse(in.submission_key));
               TOLVIA_TRY(Need(uc_.create_invitation, ErrNotConfigured()));

               TOLVIA_TRY_ASSIGN(auto created,
                                 uc_.create_invitation->Execute(
                                     ctx, inv::CreateInvitationInput{tenant_id, in.email, in.name, in.role,
                                                                     caller->Email(), submission}));

               // The warning starts empty, and an empty one is left out of the JSON, so clients
               // can test for the key's presence.
               dto::CreateInvitationResponse out{mapper::ToTenantInvitationResponse(created.invitation, zone_), ""};
               // The invitation exists by now, so an unsent notice is reported as a warning on a
               // successful answer. This is tested before the resent flag: a completed invitation
               // whose notice failed must not claim it was sent again.
               if (created.email_error && base::Is(created.email_error, inv::ErrInvitationEmailNotSent())) {
                 // The warning shown to the administrator does not carry the cause, so the error
                 // is logged here with the address and community.
                 log_.logger()->Error("invitation notification email failed",
                                      {{"error", created.email_error}, {"email", in.email}, {"tenantID", tenant_id}});
                 out.warning = kInvitationEmailWarning;
               } else if (created.resent) {
                 out.warning = kInvitationResentNotice;
               }
               return dto::ToJson(out);
             }))),
             request);
}

// Takes no input from the request body. Invitations of every status are returned, unlike
// ListMyInvitations, which keeps only the pending ones.
base::Result<base::Json> InvitationController::ListTenantInvitations(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_auth_,
             InCommunity([this](const base::Context& ctx, const std::string& tenant_id) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.list_tenant_invitations, ErrNotConfigured()));
               TOLVIA_TRY_ASSIGN(auto list, uc_.list_tenant_invitations->Execute(ctx, tenant_id));
               return dto::ToJson(mapper::ToListTenantInvitationsResponse(list, zone_));
             }),
             request);
}

// An invitation is identified by community and e-mail together, so the request names only the
// invitee's address.
base::Result<base::Json> InvitationController::RevokeInvitation(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_auth_,
             WithRequestTerms(TermsOf<dto::RevokeInvitationRequest>({}, {"email", kEmailTooLong}),
             InCommunity<dto::RevokeInvitationRequest>([this](const base::Context& ctx,
                                                              const dto::RevokeInvitationRequest& in,
                                                              const std::string& tenant_id) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.revoke_invitation, ErrNotConfigured()));
               TOLVIA_TRY(uc_.revoke_invitation->Execute(ctx, inv::RevokeInvitationInput{tenant_id, in.email}));
               return Success();
             })),
             request);
}

// Searches by the caller's address across communities, which is why each entry needs its
// community's name resolved.
base::Result<base::Json> InvitationController::ListMyInvitations(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             AsCaller([this](const base::Context& ctx, const domain::entity::Staff& caller) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.list_my_invitations, ErrNotConfigured()));
               TOLVIA_TRY_ASSIGN(auto list, uc_.list_my_invitations->Execute(ctx, caller.Email()));
               // Borrows ctx by reference, so it must not outlive this callback. The mapper calls
               // it for pending invitations only, which spares a tenant read for the others.
               auto resolver = [this, &ctx](const std::string& tenant_id) { return TenantName(ctx, tenant_id); };
               return dto::ToJson(dto::ListMyInvitationsResponse{mapper::ToMyInvitationList(list, resolver, zone_)});
             }),
             request);
}

// The request chooses which community's invitation to accept, while the address is the caller's
// own; an "email" key in the body has no effect.
base::Result<base::Json> InvitationController::AcceptInvitation(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             WithRequestTerms(TermsOf<dto::AcceptInvitationRequest>({}, {"tenantId", kTenantIDTooLong}),
             AsCaller<dto::AcceptInvitationRequest>([this](const base::Context& ctx, const dto::AcceptInvitationRequest& in,
                                                           const domain::entity::Staff& caller) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.accept_invitation, ErrNotConfigured()));
               TOLVIA_TRY(uc_.accept_invitation->Execute(ctx, inv::AcceptInvitationInput{in.tenant_id, caller.Email()}));
               return Success();
             })),
             request);
}

// Declining runs the same use case as an administrator's revocation, with the caller's address in
// place of a requested one. Changes to that use case therefore affect both, including the conflict
// returned when the invitation is no longer pending.
base::Result<base::Json> InvitationController::DeclineInvitation(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             WithRequestTerms(TermsOf<dto::DeclineInvitationRequest>({}, {"tenantId", kTenantIDTooLong}),
             AsCaller<dto::DeclineInvitationRequest>([this](const base::Context& ctx, const dto::DeclineInvitationRequest& in,
                                                            const domain::entity::Staff& caller) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.revoke_invitation, ErrNotConfigured()));
               TOLVIA_TRY(uc_.revoke_invitation->Execute(ctx, inv::RevokeInvitationInput{in.tenant_id, caller.Email()}));
               return Success();
             })),
             request);
}

shell::BoundObject BindInvitationController(std::shared_ptr<InvitationController> controller) {
  // Methods are bound by these strings, so renaming a C++ method does not change the name callers
  // use, and a new handler is unreachable through this object until it is added here.
  shell::BoundObject object("InvitationController");
  BindRequest(object, controller, "CreateInvitation", &InvitationController::CreateInvitation);
  BindRequest(object, controller, "ListTenantInvitations", &InvitationController::ListTenantInvitations);
  BindRequest(object, controller, "RevokeInvitation", &InvitationController::RevokeInvitation);
  BindRequest(object, controller, "ListMyInvitations", &InvitationController::ListMyInvitations);
  BindRequest(object, controller, "AcceptInvitation", &InvitationController::AcceptInvitation);
  BindRequest(object, controller, "DeclineInvitation", &InvitationController::DeclineInvitation);
  return object;
}

}  // namespace tolvia::adapters::controller
