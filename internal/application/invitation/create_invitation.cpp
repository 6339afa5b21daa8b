#include <chrono>

#include "internal/application/invitation/errors.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/invitation/password.hpp"
#include "internal/application/invitation/ports.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/follow_up.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/base/log.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/invitation_repository.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"

namespace tolvia::application::invitation {

namespace {

constexpr std::chrono::seconds kInvitationValidity{7 * 24 * 60 * 60};

TOLVIA_DEFINE_ERROR(ErrNotConfigured, "invitation: repositories not configured")

// "first: second" keeping `first` reachable by identity.
base::Error Join(const base::Error& first, const base::Error& second) {
  return base::WrapText(first, first.Text() + ": " + second.Text());
}

}  // namespace

CreateInvitationUseCase::~CreateInvitationUseCase() = default;

CreateInvitation::CreateInvitation(
    std::shared_ptr<domain::repository::InvitationRepository> invitation_repo,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<UserCreator> user_creator, std::shared_ptr<UserRemover> user_remover,
    std::shared_ptr<ports::EmailSender> email_sender,
    std::shared_ptr<const domain::clock::Clock> clock)
    : invitation_repo_(std::move(invitation_repo)),
      staff_repo_(std::move(staff_repo)),
      tenant_repo_(std::move(tenant_repo)),
      user_creator_(std::move(user_creator)),
      user_remover_(std::move(user_remover)),
      email_sender_(std::move(email_sender)),
      clock_(std::move(clock)) {}

namespace {
// How long taking back an invitation may take once the call's own context ended.
constexpr std::chrono::seconds kTakeBackTimeout{10};
}  // namespace

base::Result<CreatedInvitation> CreateInvitation::Execute(const base::Context& ctx,
                                                          const CreateInvitationInput& input) {
  const domain::entity::StaffRole role(input.role);
  if (!role.Valid()) return base::Fail(ErrInvalidRole());
  if (!invitation_repo_ || !staff_repo_) return base::Fail(ErrNotConfigured());

  TOLVIA_TRY_ASSIGN(auto member, staff_repo_->FindByTenantAndEmail(ctx, input.tenant_id, input.email));
  if (member.has_value() && (member)->Status() == domain::entity::kStaffStatusActive) {
    return base::Fail(ErrAlreadyActiveMember());
  }

  TOLVIA_TRY_ASSIGN(auto memberships, staff_repo_->FindMembershipsByEmail(ctx, input.email));
  const bool existing_user = !memberships.empty();

  std::string id;
  if (input.submission) {
    TOLVIA_TRY_ASSIGN(auto seed, domain::entity::SubmissionSeed::Of(
                                     *input.submission, {"CreateInvitation", input.tenant_id, input.invited_by,
                                                         input.email, input.name, input.role}));
    id = seed.UUID();
  } else {
    TOLVIA_TRY_ASSIGN(id, NewUUID());
  }

  const base::Time now = clock_ ? clock_->Now() : base::Now();
  TOLVIA_TRY_ASSIGN(auto invitation, domain::entity::NewInvitation(id, input.tenant_id, input.email, input.name,
                                                                   role, input.invited_by,
                                                                   now + kInvitationValidity));

  if (existing_user) return InviteExistingUser(ctx, input, std::move(invitation));
  return InviteNewUser(ctx, input, std::move(invitation));
}

base::Result<CreatedInvitation> CreateInvitation::InviteExistingUser(
    const base::Context& ctx, const CreateInvitationInput& input,
    domain::entity::Invitation invitation) {
  TOLVIA_TRY_ASSIGN(auto stored, Store(ctx, input, std::move(invitation)));
  ports::FollowUp follow(ctx);
  return NotifyExistingUser(follow.ctx(), input, std::move(stored));
}

base::Result<domain::entity::Invitation> CreateInvitation::Store(const base::Context& ctx,
                                                                 const CreateInvitationInput& input,
                                                                 domain::entity::Invitation invitation) {
  auto created = invitation_repo_->Create(ctx, invitation);
  if (created) return invitation;
  if (!input.submission || !base::As<domain::repository::ConflictError>(created.error())) {
    return base::Fail(created.error());
  }
  auto stored = invitation_repo_->FindByTenantAndEmail(ctx, input.tenant_id, invitation.Email());
  if (!stored || !stored->has_value() || (*stored)->ID() != invitation.ID() ||
      (*stored)->Status() != domain::entity::kInvitationStatusPending) {
    return base::Fail(created.error());
  }
  return std::move(**stored);
}

CreatedInvitation CreateInvitation::NotifyExistingUser(const base::Context& ctx,
                                                       const CreateInvitationInput& input,
                                                       domain::entity::Invitation invitation) {
  CreatedInvitation created{std::move(invitation), {}};
  if (!email_sender_) {
    created.email_error = Join(ErrInvitationEmailNotSent(), ErrEmailSenderNotConfigured());
    return created;
  }
  const std::string tenant_name = TenantName(ctx, input.tenant_id);
  if (auto st = email_sender_->SendInvitationToExistingUser(ctx, input.email, input.name,
                                                            tenant_name, input.invited_by);
      !st) {
    created.email_error = Join(ErrInvitationEmailNotSent(), st.error());
  }
  return created;
}

// The invitation is stored before the pool is touched: of several calls that
// invite one new address at once, the store's conditional write lets exactly
// one go on, and only that one creates (or renews) the account and sends the
// e-mail with the temporary password. The others fail with the store's
// conflict and change nothing, so no loser can undo what the winner relies on.
base::Result<CreatedInvitation> CreateInvitation::InviteNewUser(
    const base::Context& ctx, const CreateInvitationInput& input,
    domain::entity::Invitation invitation) {
  if (!user_creator_) return base::Fail(ErrUserCreatorNotConfigured());
  // The temporary password reaches the person only through the e-mail: without
  // a sender nothing is created.
  if (!email_sender_) return base::Fail(Join(ErrTemporaryPasswordNotSent(), ErrEmailSenderNotConfigured()));

  TOLVIA_TRY_ASSIGN(auto password, GeneratePassword());

  TOLVIA_TRY_ASSIGN(invitation, Store(ctx, input, std::move(invitation)));
  // The invitation is stored: the account and the e-mail follow it to the
  // end, also when the call's deadline passed while the store answered.
  ports::FollowUp follow(ctx);
  const base::Context& next = follow.ctx();

  bool account_created = true;
  if (auto st = user_creator_->CreateUser(next, input.email, password, input.role, input.tenant_id);
      !st) {
    // Whatever the failure (an answer lost or a 5xx after the pool made the
    // account, an account an earlier invitation or fault left, the group
    // step), the pool is asked what it holds.
    auto held = user_creator_->ReadAccount(next, input.email);
    if (!held || *held == ports::AccountState::kNone) {
      TakeBackInvitation(next, input);
      return base::Fail(held ? st.error() : held.error());
    }
    // Someone who has signed in has a password of their own.
    if (*held == ports::AccountState::kSignedIn) return NotifyExistingUser(next, input, std::move(invitation));
    // Never signed in (made by this call, or left by an invitation revoked or
    // expired before its first sign-in): the account gets this invitation's
    // community and role group and a new temporary password, and the person
    // the new-person e-mail.
    if (auto taken = user_creator_->TakeOverAccount(next, input.email, password, input.role, input.tenant_id);
        !taken) {
      TakeBackInvitation(next, input);
      return base::Fail(taken.error());
    }
    account_created = false;
  }

  const std::string tenant_name = TenantName(next, input.tenant_id);
  if (auto st = email_sender_->SendInvitation(next, input.email, input.name, tenant_name,
                                              input.invited_by, password);
      !st) {
    if (base::As<ports::DeliveryUnknown>(st.error())) {
      // Handed to the queue, its answer lost: the e-mail may well be on its
      // way, so the invitation and the account stand and nothing is sent again.
      base::log::Default()->Warn("invitation email unconfirmed",
                                 {{"error", st.error()}, {"tenantID", input.tenant_id}});
      return CreatedInvitation{std::move(invitation), {}};
    }
    base::log::Default()->Error("invitation email with temporary password failed",
                                {{"error", st.error()}, {"tenantID", input.tenant_id}});
    TakeBackInvitation(next, input);
    if (account_created) RemoveAccount(next, input.email);
    return base::Fail(Join(ErrTemporaryPasswordNotSent(), st.error()));
  }
  return CreatedInvitation{std::move(invitation), {}};
}

void CreateInvitation::TakeBackInvitation(const base::Context& ctx,
                                          const CreateInvitationInput& input) const {
  // On a context of its own: the call's may be the one that ended (its
  // deadline passed while the store's answer stalled), and an invitation left
  // pending would refuse the next invitation of the address.
  auto [undo, cancel] = base::WithTimeout(ports::DetachedWithToken(ctx), kTakeBackTimeout);
  auto revoked = invitation_repo_->Revoke(undo, input.tenant_id, input.email);
  cancel();
  if (!revoked) {
    base::log::Default()->Error("invitation undo: revoke failed",
                                {{"error", revoked.error()}, {"tenantID", input.tenant_id}});
  }
}

void CreateInvitation::RemoveAccount(const base::Context& ctx, std::string_view email) const {
  if (!user_remover_) {
    base::log::Default()->Error("invitation undo: no user remover, account left in the user pool");
    return;
  }
  if (auto st = user_remover_->DeleteUser(ctx, email); !st) {
    base::log::Default()->Error("invitation undo: delete user failed", {{"error", st.error()}});
  }
}

std::string CreateInvitation::TenantName(const base::Context& ctx,
                                         std::string_view tenant_id) const {
  if (!tenant_repo_) return "";
  auto found = tenant_repo_->FindByID(ctx, tenant_id);
  if (!found || !found->has_value()) return "";
  return (*found)->Name();
}

std::shared_ptr<CreateInvitation> NewCreateInvitation(
    std::shared_ptr<domain::repository::InvitationRepository> invitation_repo,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<UserCreator> user_creator, std::shared_ptr<UserRemover> user_remover,
    std::shared_ptr<ports::EmailSender> email_sender,
    std::shared_ptr<const domain::clock::Clock> clock) {
  return std::make_shared<CreateInvitation>(std::move(invitation_repo), std::move(staff_repo),
                                            std::move(tenant_repo), std::move(user_creator),
                                            std::move(user_remover), std::move(email_sender),
                                            std::move(clock));
}

}  // namespace tolvia::application::invitation
