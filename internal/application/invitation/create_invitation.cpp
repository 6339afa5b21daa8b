#include <chrono>
#include <mutex>
#include <set>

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
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::invitation {

namespace {

constexpr std::chrono::seconds kInvitationValidity{7 * 24 * 60 * 60};

TOLVIA_DEFINE_ERROR(ErrNotConfigured, "invitation: repositories not configured")

// "first: second" keeping `first` reachable by identity.
base::Error Join(const base::Error& first, const base::Error& second) {
  return base::WrapText(first, first.Text() + ": " + second.Text());
}

// `fixed` in its own words, with the kind of `cause` (the cause's English
// text stays in the log, never in the answer).
base::Error InOwnWords(const base::Error& fixed, const base::Error& cause) {
  return base::WithKind(fixed, base::ErrorKind{cause.Code(), {}, {}});
}

using domain::repository::WriteFate;

// The steps that follow a stored invitation (its account, its e-mail) run to
// their end whatever is left of the call's deadline: on a context that
// carries the caller's token and lasts as long as the call's deadline, and at
// least kFollowUpTimeout, so that an ended deadline never leaves an account
// without its group or an invitation without its account.
std::pair<base::Context, base::CancelFunc> FollowingSteps(const base::Context& call) {
  auto deadline = base::Context::Clock::now() + ports::kFollowUpTimeout;
  if (auto own = call.Deadline(); own && *own > deadline) deadline = *own;
  return base::WithDeadline(ports::DetachedWithToken(call), deadline);
}

// How long a pending invitation's own call may still be making its account
// and e-mail: longer than any call's deadline with its follow-up. A pending
// invitation older than this whose address is invited again was left
// unfinished (its write landed after its call had given up) and is completed.
constexpr std::chrono::seconds kOwnCallEndsWithin{90};

}  // namespace

// One press of a submission at a time: the presses of one form (a double
// press, a press again while the first is slow) run one after the other, so
// that the later finds what the earlier did instead of doing it again.
class SubmissionTurns {
 public:
  class Turn {
   public:
    Turn(SubmissionTurns* owner, std::string id) : owner_(owner), id_(std::move(id)) {}
    Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(std::move(other.id_)) {}
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (!owner_) return;
      std::lock_guard lock(owner_->mu_);
      owner_->busy_.erase(id_);
    }

   private:
    SubmissionTurns* owner_;
    std::string id_;
  };

  // Waits for the turn of `id` (no id: at once); the call's end ends the wait.
  base::Result<Turn> Take(const base::Context& ctx, const std::string& id) {
    if (id.empty()) return Turn(nullptr, "");
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (busy_.insert(id).second) return Turn(this, id);
      }
      if (base::Error ended = ctx.Wait(std::chrono::milliseconds(20))) return base::Fail(ended);
    }
  }

 private:
  std::mutex mu_;
  std::set<std::string> busy_;
};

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
      clock_(std::move(clock)),
      turns_(std::make_shared<SubmissionTurns>()) {}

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

  TOLVIA_TRY_ASSIGN(auto turn, turns_->Take(ctx, input.submission ? id : std::string()));
  if (existing_user) return InviteExistingUser(ctx, input, std::move(invitation));
  return InviteNewUser(ctx, input, std::move(invitation));
}

base::Result<CreatedInvitation> CreateInvitation::InviteExistingUser(
    const base::Context& ctx, const CreateInvitationInput& input,
    domain::entity::Invitation invitation) {
  TOLVIA_TRY_ASSIGN(auto stored, Store(ctx, input, std::move(invitation), /*complete_unfinished=*/false));
  ports::FollowUp follow(ctx);
  // An earlier press of this submission sent the notice already.
  if (stored.how == Stored::kEarlierPress) return CreatedInvitation{std::move(stored.invitation), {}};
  return NotifyExistingUser(follow.ctx(), input, std::move(stored.invitation));
}

base::Result<CreateInvitation::StoredInvitation> CreateInvitation::Store(const base::Context& ctx,
                                                                        const CreateInvitationInput& input,
                                                                        domain::entity::Invitation invitation,
                                                                        bool complete_unfinished) {
  auto created = invitation_repo_->Create(ctx, invitation);
  if (created) return StoredInvitation{std::move(invitation), Stored::kNew};
  // Refused: a pending or accepted invitation of the address stands.
  if (domain::repository::FateOf(created.error()) != WriteFate::kRefused || (!input.submission && !complete_unfinished)) {
    return base::Fail(created.error());
  }
  auto stored = invitation_repo_->FindByTenantAndEmail(ctx, input.tenant_id, invitation.Email());
  if (!stored || !stored->has_value() || (*stored)->Status() != domain::entity::kInvitationStatusPending) {
    return base::Fail(created.error());
  }
  if (input.submission && (*stored)->ID() == invitation.ID()) {
    return StoredInvitation{std::move(**stored), Stored::kEarlierPress};
  }
  // Invited again while an invitation of the address is pending: one being
  // made right now (by another administrator) is that one's; one whose call
  // has surely ended is completed here.
  const base::Time now = clock_ ? clock_->Now() : base::Now();
  const base::Time stored_at = (*stored)->ExpiresAt() - kInvitationValidity;
  if (!complete_unfinished || now - stored_at < kOwnCallEndsWithin) return base::Fail(created.error());
  return StoredInvitation{std::move(**stored), Stored::kUnfinished};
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

  TOLVIA_TRY_ASSIGN(auto stored, Store(ctx, input, std::move(invitation), /*complete_unfinished=*/true));
  // The invitation is stored: the account and the e-mail follow it to the
  // end, also when the call's deadline passes meanwhile.
  auto [next, cancel] = FollowingSteps(ctx);
  auto done = ProvideAccountAndMail(next, input, std::move(stored));
  cancel();
  return done;
}

base::Result<CreatedInvitation> CreateInvitation::ProvideAccountAndMail(const base::Context& next,
                                                                        const CreateInvitationInput& input,
                                                                        StoredInvitation stored) {
  domain::entity::Invitation& invitation = stored.invitation;
  const bool resent = stored.how == Stored::kUnfinished;

  TOLVIA_TRY_ASSIGN(auto password, GeneratePassword());
  bool account_created = true;
  if (auto st = user_creator_->CreateUser(next, input.email, password, input.role, input.tenant_id);
      !st) {
    // Whatever the failure (an answer lost or a 5xx after the pool made the
    // account, an account somebody holds, the group step, the steps' time
    // run out), the pool is asked what it holds, on a context of its own
    // when that time has run out.
    ports::FollowUp follow(next);
    const base::Context& again = follow.ctx();
    auto held = user_creator_->ReadHeldAccount(again, input.email);
    // An earlier press of this form stored the invitation and got as far as
    // the account: that press's account and e-mail stand (its password is
    // the one that works) and nothing is done again. (One that gave up
    // before the pool left no account: this press made it above.)
    if (held && held->state != ports::AccountState::kNone && stored.how == Stored::kEarlierPress) {
      return CreatedInvitation{std::move(invitation), {}};
    }
    // An earlier press's invitation is never taken back for a pool that does
    // not answer: it may be complete; pressing again finishes it.
    if (!held && stored.how == Stored::kEarlierPress) {
      base::log::Default()->Error("invitation account unread, earlier press's invitation kept",
                                  {{"error", held.error()}, {"tenantID", input.tenant_id}});
      return base::Fail(InOwnWords(ErrInvitationNotCompleted(), held.error()));
    }
    base::Result<bool> own = false;
    if (held && held->state != ports::AccountState::kNone) {
      own = ports::LeftByOwnAttempt(again, *held, input.tenant_id, input.email, *staff_repo_, invitation_repo_.get());
    }
    if (!held || held->state == ports::AccountState::kNone || !own) {
      const base::Error& cause = !held ? held.error() : !own ? own.error() : st.error();
      base::log::Default()->Error("invitation account not made, invitation taken back",
                                  {{"error", cause}, {"tenantID", input.tenant_id}});
      TakeBackInvitation(next, input);
      return base::Fail(InOwnWords(ErrInvitationAccountNotMade(), cause));
    }
    // The person's own account (a password of their own, another community's
    // invitation or membership): the invitation is an existing user's, and
    // the account is not touched.
    if (!*own) {
      CreatedInvitation notified = NotifyExistingUser(again, input, std::move(invitation));
      notified.resent = resent;
      return notified;
    }
    // Left by this community's own earlier attempt and never used (made by
    // this call, or by an invitation revoked or expired before its first
    // sign-in): a new temporary password, this invitation's role group, and
    // the new-person e-mail.
    if (auto taken = user_creator_->TakeOverAccount(again, input.email, password, input.role, input.tenant_id);
        !taken) {
      base::log::Default()->Error("invitation account not completed, invitation taken back",
                                  {{"error", taken.error()}, {"tenantID", input.tenant_id}});
      TakeBackInvitation(again, input);
      RemoveAccount(again, input.email);
      return base::Fail(InOwnWords(ErrInvitationAccountNotMade(), taken.error()));
    }
    account_created = false;
    return SendNewPersonInvitation(again, input, std::move(invitation), password, account_created, resent);
  }
  return SendNewPersonInvitation(next, input, std::move(invitation), password, account_created, resent);
}

base::Result<CreatedInvitation> CreateInvitation::SendNewPersonInvitation(const base::Context& next,
                                                                          const CreateInvitationInput& input,
                                                                          domain::entity::Invitation invitation,
                                                                          const std::string& password,
                                                                          bool account_created, bool resent) {
  const std::string tenant_name = TenantName(next, input.tenant_id);
  if (auto st = email_sender_->SendInvitation(next, input.email, input.name, tenant_name,
                                              input.invited_by, password);
      !st) {
    if (domain::repository::FateOf(st.error()) == WriteFate::kUnknown) {
      // Handed to the queue, its answer lost: the e-mail may well be on its
      // way, so the invitation and the account stand and nothing is sent again.
      base::log::Default()->Warn("invitation email unconfirmed",
                                 {{"error", st.error()}, {"tenantID", input.tenant_id}});
      return CreatedInvitation{std::move(invitation), {}, resent};
    }
    base::log::Default()->Error("invitation email with temporary password failed",
                                {{"error", st.error()}, {"tenantID", input.tenant_id}});
    TakeBackInvitation(next, input);
    if (account_created) RemoveAccount(next, input.email);
    return base::Fail(Join(ErrTemporaryPasswordNotSent(), st.error()));
  }
  return CreatedInvitation{std::move(invitation), {}, resent};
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
  // On a context of its own, as the take-back of the invitation.
  auto [undo, cancel] = base::WithTimeout(ports::DetachedWithToken(ctx), kTakeBackTimeout);
  auto deleted = user_remover_->DeleteUser(undo, email);
  cancel();
  if (auto st = deleted; !st) {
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
