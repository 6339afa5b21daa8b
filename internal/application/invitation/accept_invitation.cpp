/*
 * Turns a stored invitation into a staff membership, either on the invitee's explicit acceptance
 * or at a sign-in, and passes listing and revoking on to the repository. Both acceptances build
 * the staff entity first, hand it to the repository's Accept, and call SyncPrimary only once that
 * has succeeded. The sync reads the memberships afresh, so it has to come after Accept to take the
 * new one into account. A null repository ends a call with ErrNotConfigured, while a null sync
 * only skips the realignment.
 */
#include "internal/application/invitation/errors.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/invitation/ports.hpp"
#include "internal/domain/repository/invitation_repository.hpp"
#include "internal/domain/repository/staff_repository.hpp"

namespace tolvia::application::invitation {

namespace {

// Local to this file: create_invitation.cpp has its own ErrNotConfigured in an unnamed namespace,
// so the two are distinct functions.
TOLVIA_DEFINE_ERROR(ErrNotConfigured, "invitation: repositories not configured")

// Brings the account's community attribute and role group in line with the
// person's first membership; every failure here is ignored.
void SyncPrimary(const base::Context& ctx, domain::repository::StaffRepository& staff_repo,
                 MembershipSync* sync, std::string_view email) {
  if (!sync) return;
  auto memberships = staff_repo.FindMembershipsByEmail(ctx, email);
  // The membership is already stored when this runs, so a failed lookup must not turn the
  // acceptance into an error.
  if (!memberships) return;
  (void)sync->SyncPrimaryTenant(ctx, email, *memberships);  // ignored, as said above
  (void)sync->SyncPrimaryGroup(ctx, email, *memberships);
}

}  // namespace

AcceptInvitationUseCase::~AcceptInvitationUseCase() = default;
AcceptInvitationOnFirstLoginUseCase::~AcceptInvitationOnFirstLoginUseCase() = default;
ListInvitationsByTenantUseCase::~ListInvitationsByTenantUseCase() = default;
ListMyInvitationsUseCase::~ListMyInvitationsUseCase() = default;
RevokeInvitationUseCase::~RevokeInvitationUseCase() = default;

base::Status AcceptInvitation::Execute(const base::Context& ctx,
                                       const AcceptInvitationInput& input) {
  if (!invitation_repo_ || !staff_repo_) return base::Fail(ErrNotConfigured());
  TOLVIA_TRY_ASSIGN(auto found, invitation_repo_->Get(ctx, input.tenant_id, input.email));
  if (!found.has_value()) return base::Fail(ErrInvitationNotFound());
  const domain::entity::Invitation& invitation = *found;

  TOLVIA_TRY_ASSIGN(auto memberships, staff_repo_->FindMembershipsByEmail(ctx, invitation.Email()));
  std::string name;
  // A name the person already bears in another community wins over the one typed into the
  // invitation; the address is the last resort, so the name is not left blank.
  if (!memberships.empty()) {
    name = memberships.front().Name();
  } else if (!invitation.Name().empty()) {
    name = invitation.Name();
  } else {
    name = invitation.Email();
  }

  auto membership =
      domain::entity::NewStaff(input.tenant_id, name, input.email, invitation.Role());
  if (!membership) return base::Fail(membership.error());

  if (auto st = invitation_repo_->Accept(ctx, input.tenant_id, input.email, *membership); !st) {
    return base::Fail(st.error());
  }
  SyncPrimary(ctx, *staff_repo_, sync_.get(), input.email);
  return base::Ok();
}

base::Status AcceptInvitationOnFirstLogin::Execute(const base::Context& ctx,
                                                   const AcceptInvitationOnFirstLoginInput& input) {
  if (!invitation_repo_ || !staff_repo_) return base::Fail(ErrNotConfigured());
  TOLVIA_TRY_ASSIGN(auto invitations, invitation_repo_->ListByEmail(ctx, input.email));

  // Only the invitation of the community that made the account: the person
  // signed in with the password that community's e-mail carried. Every other
  // invitation is the person's to accept or decline under "Mis
  // Invitaciones"; and after a password reset, the account's community is
  // the person's primary membership's, where no invitation can be accepted.
  const domain::entity::Invitation* pending = nullptr;
  for (const auto& inv : invitations) {
    // An empty account tenant matches nothing, even an invitation whose own tenant is empty. The
    // pointer kept here refers into `invitations`, which must stay alive and unchanged until the
    // end.
    if (inv.Status() == domain::entity::kInvitationStatusPending && !input.account_tenant_id.empty() &&
        inv.TenantID() == input.account_tenant_id) {
      pending = &inv;
      break;
    }
  }
  // Having nothing to accept is a normal outcome, so a repeated sign-in passes through here
  // without error.
  if (!pending) return base::Ok();

  std::string name = pending->Name();
  if (name.empty()) {
    // "ana@casa" gives "ana"; "@casa" and "ana" are kept whole, since cutting at position 0 would
    // give an empty name.
    const auto at = input.email.find('@');
    name = (at == std::string::npos || at == 0) ? input.email : input.email.substr(0, at);
  }

  auto membership =
      domain::entity::NewStaff(pending->TenantID(), name, input.email, pending->Role());
  if (!membership) return base::Fail(membership.error());

  if (auto st = invitation_repo_->Accept(ctx, pending->TenantID(), input.email, *membership); !st) {
    // Accept can fail because a parallel sign-in got there first: if the membership exists, the
    // goal is met and the call succeeds without a sync. Otherwise Accept's own error is returned,
    // not the lookup's.
    auto existing = staff_repo_->FindByTenantAndEmail(ctx, pending->TenantID(), input.email);
    if (existing && existing->has_value()) return base::Ok();
    return base::Fail(st.error());
  }
  SyncPrimary(ctx, *staff_repo_, sync_.get(), input.email);
  return base::Ok();
}

base::Result<std::vector<domain::entity::Invitation>> ListInvitationsByTenant::Execute(
    const base::Context& ctx, std::string_view tenant_id) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  return repo_->ListByTenant(ctx, tenant_id);
}

base::Result<std::vector<domain::entity::Invitation>> ListMyInvitations::Execute(
    const base::Context& ctx, std::string_view email) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  return repo_->ListByEmail(ctx, email);
}

base::Status RevokeInvitation::Execute(const base::Context& ctx,
                                       const RevokeInvitationInput& input) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  return repo_->Revoke(ctx, input.tenant_id, input.email);
}

// Nothing is checked here: a null repository shows up only when Execute runs.
std::shared_ptr<AcceptInvitationOnFirstLogin> NewAcceptInvitationOnFirstLogin(
    std::shared_ptr<domain::repository::InvitationRepository> invitation_repo,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<MembershipSync> sync) {
  return std::make_shared<AcceptInvitationOnFirstLogin>(std::move(invitation_repo),
                                                        std::move(staff_repo), std::move(sync));
}

}  // namespace tolvia::application::invitation
