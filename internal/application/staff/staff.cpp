#include "internal/application/staff/staff.hpp"

#include <algorithm>
#include <chrono>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/follow_up.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/application/staff/errors.hpp"
#include "internal/application/staff/ports.hpp"
#include "internal/base/log.hpp"
#include "internal/base/random.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/notification.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/notification_repository.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/domain/vo/email.hpp"

namespace tolvia::application::staff {

namespace {

using domain::entity::Staff;
using domain::entity::StaffRole;

TOLVIA_DEFINE_ERROR(ErrNotConfigured, "staff: repository not configured")

// "first: second" keeping `first` reachable by identity.
base::Error Join(const base::Error& first, const base::Error& second) {
  return base::WrapText(first, first.Text() + ": " + second.Text());
}

using ports::FollowUp;

bool IsActiveAdmin(const Staff& member) {
  return member.Role() == domain::entity::kStaffRoleAdmin &&
         member.Status() == domain::entity::kStaffStatusActive;
}

std::string TenantName(const base::Context& ctx, domain::repository::TenantRepository* repo,
                       std::string_view tenant_id) {
  if (!repo) return "";
  auto found = repo->FindByID(ctx, tenant_id);
  if (!found || !found->has_value()) return "";
  return (*found)->Name();
}

// The membership of (tenant, e-mail), or "staff not found".
base::Result<Staff> FindMember(const base::Context& ctx, domain::repository::StaffRepository& repo,
                               std::string_view tenant_id, std::string_view email) {
  TOLVIA_TRY_ASSIGN(auto found, repo.FindByTenantAndEmail(ctx, tenant_id, email));
  if (!found.has_value()) return base::Fail(ErrStaffNotFound());
  return std::move(*found);
}

// --- Changes of a membership under a guard ----------------------------------
//
// The last active administrator is kept by the store, not by the read that
// comes before a write: two administrators demoting, deactivating or deleting
// each other at the same moment would both read the other as an active
// administrator, and both writes would land. So every change here reads the
// membership, decides, and writes under a StaffWriteGuard: the role and status
// the membership was read with must still be stored, and a write that takes an
// active administrator's rights away names the other active administrator it
// relies on (the keeper), whom the store checks in the same transaction. The
// store refuses the write (ErrStaffChanged) when either no longer holds; the
// change is then decided again from a fresh read, after a short random pause.
// The loser of a race therefore reads the winner's change and answers
// ErrLastAdmin() when no other active administrator is left. Should the
// attempts run out while the change still relied on a keeper, the answer is
// ErrLastAdmin() too: no other active administrator could be confirmed.

constexpr int kGuardedAttempts = 8;

// Up to 10 ms doubled per attempt (at most 320 ms), drawn at random, so that
// two changes that cancelled each other do not meet again.
base::Error PauseBeforeDecidingAgain(const base::Context& ctx, int attempt) {
  const unsigned cap_ms = 10u << std::min(attempt, 5);
  unsigned wait_ms = cap_ms;
  if (auto bytes = base::RandomBytes(2)) {
    const unsigned drawn = static_cast<unsigned char>((*bytes)[0]) << 8 |
                           static_cast<unsigned char>((*bytes)[1]);
    wait_ms = drawn % (cap_ms + 1);
  }
  return ctx.Wait(std::chrono::milliseconds(wait_ms));
}

// Runs `decide(member, guard)` on `member` (as read) and the guard of that
// read; `decide` changes the membership, names the keeper in the guard when it
// needs one and writes. On ErrStaffChanged() the membership is read again
// ("staff not found" when it is gone) and decided again; any other outcome of
// `decide` is the answer.
template <class Decide>
base::Status ChangeMember(const base::Context& ctx, domain::repository::StaffRepository& repo,
                          std::string_view tenant_id, std::string_view email, Staff member,
                          Decide decide) {
  for (int attempt = 1;; ++attempt) {
    domain::repository::StaffWriteGuard guard{member.Role(), member.Status(), ""};
    base::Status written = decide(member, guard);
    // Gone between the read and the write.
    if (!written && base::Is(written.error(), domain::repository::ErrEntityNotFound())) {
      return base::Fail(ErrStaffNotFound());
    }
    if (written || !base::Is(written.error(), domain::repository::ErrStaffChanged())) {
      return written;
    }
    if (attempt == kGuardedAttempts) {
      return guard.keeper_email.empty() ? written : base::Fail(ErrLastAdmin());
    }
    if (base::Error ended = PauseBeforeDecidingAgain(ctx, attempt)) return base::Fail(ended);
    TOLVIA_TRY_ASSIGN(member, FindMember(ctx, repo, tenant_id, email));
  }
}

}  // namespace

CreateStaffUseCase::~CreateStaffUseCase() = default;
ListStaffByTenantUseCase::~ListStaffByTenantUseCase() = default;
ChangeStaffRoleUseCase::~ChangeStaffRoleUseCase() = default;
DeactivateStaffUseCase::~DeactivateStaffUseCase() = default;
DeleteStaffUseCase::~DeleteStaffUseCase() = default;
ResetStaffPasswordUseCase::~ResetStaffPasswordUseCase() = default;
RecordStaffVersionUseCase::~RecordStaffVersionUseCase() = default;

base::Result<std::string> GeneratePassword() {
  auto password = base::TemporaryPassword();
  if (!password) return base::Fail(base::Wrap(password.error(), "generate temporary password"));
  return password;
}

base::Result<std::string> GuardNotLastAdmin(const base::Context& ctx,
                                            domain::repository::StaffRepository& lister,
                                            std::string_view tenant_id,
                                            std::string_view target_email) {
  TOLVIA_TRY_ASSIGN(auto members, lister.FindByTenant(ctx, tenant_id));
  for (const Staff& member : members) {
    // The store keys addresses in lower case, so the target is recognised
    // whatever the letter case it was written in.
    if (IsActiveAdmin(member) && !base::EqualFold(member.Email(), target_email)) {
      return member.Email();
    }
  }
  return base::Fail(ErrLastAdmin());
}

// --- CreateStaff -------------------------------------------------------------

using domain::repository::WriteFate;

CreateStaff::CreateStaff(
    std::shared_ptr<domain::repository::StaffRepository> repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<UserCreator> user_creator, std::shared_ptr<UserDeleter> user_deleter,
    std::shared_ptr<ports::EmailSender> email_sender,
    std::shared_ptr<domain::repository::NotificationRepository> notification_repo,
    std::shared_ptr<domain::repository::InvitationRepository> invitation_repo)
    : repo_(std::move(repo)),
      tenant_repo_(std::move(tenant_repo)),
      user_creator_(std::move(user_creator)),
      user_deleter_(std::move(user_deleter)),
      email_sender_(std::move(email_sender)),
      notification_repo_(std::move(notification_repo)),
      invitation_repo_(std::move(invitation_repo)) {}

base::Result<CreatedStaff> CreateStaff::Execute(const base::Context& ctx, const CreateStaffInput& input) {
  const StaffRole role(input.role);
  if (!role.Valid()) return base::Fail(ErrInvalidRole());
  if (!domain::vo::NewEmail(input.email)) return base::Fail(ErrInvalidEmail());
  if (input.name.empty()) return base::Fail(ErrNameRequired());
  TOLVIA_TRY_ASSIGN(auto membership, domain::entity::NewStaff(input.tenant_id, input.name, input.email, role));
  if (!user_creator_) return base::Fail(ErrUserCreatorNotConfigured());
  if (!repo_) return base::Fail(ErrNotConfigured());

  TOLVIA_TRY_ASSIGN(auto existing, repo_->FindByEmail(ctx, input.email));
  if (existing.has_value()) return base::Fail(ErrEmailExists());

  // The temporary password travels only in the welcome e-mail.
  if (!email_sender_) return base::Fail(Join(ErrWelcomeEmailNotSent(), ErrEmailSenderNotConfigured()));

  TOLVIA_TRY_ASSIGN(auto password, GeneratePassword());
  TOLVIA_TRY(ProvideAccount(ctx, input.email, password, input.role, input.tenant_id));

  auto stored = repo_->Create(ctx, membership);
  if (stored) return Welcome(ctx, input, std::move(membership), password);
  switch (domain::repository::FateOf(stored.error())) {
    case WriteFate::kStored:  // a failed create is never stored
      break;
    case WriteFate::kRefused:
      // Another create of the address stored its membership first: that one
      // owns the account.
      return base::Fail(ErrEmailExists());
    case WriteFate::kUnknown: {
      // The membership may still land (a request the store has not carried
      // out yet): its account stays, so that the two never part. No welcome
      // goes for a member that may not exist; the caller is told to look: a
      // member listed gets a password by a reset, one not listed by creating
      // it again (which takes this community's account over).
      base::log::Default()->Warn("staff create unconfirmed: account kept for the membership",
                                 {{"error", stored.error()}, {"tenantID", input.tenant_id}});
      return base::Fail(stored.error());
    }
    case WriteFate::kNotStored: {
      // Not stored: the account is taken back (on a context of its own when
      // the call's deadline passed while the store answered).
      FollowUp follow(ctx);
      TakeBackAccount(follow.ctx(), input, /*membership_stored=*/false);
      return base::Fail(stored.error());
    }
  }
  return base::Fail(stored.error());
}

base::Status CreateStaff::ProvideAccount(const base::Context& ctx, std::string_view email,
                                         const std::string& password, std::string_view role,
                                         std::string_view tenant_id) {
  auto created = user_creator_->CreateUser(ctx, email, password, role, tenant_id);
  if (created) return base::Ok();
  // Whatever the failure (an answer lost or a 5xx after the pool made the
  // account, the address taken by an account somebody holds, the group
  // step), the pool is asked what it holds.
  // (Read on a context of its own when the call's deadline ended the create.)
  FollowUp follow(ctx);
  auto held = user_creator_->ReadHeldAccount(follow.ctx(), email);
  if (!held) return base::Fail(Join(ErrAccountNotCreated(), created.error()));
  if (held->state == ports::AccountState::kNone) return base::Fail(Join(ErrAccountNotCreated(), created.error()));
  // Made by this call, or left by this community's own earlier attempt and
  // never used: either way it becomes this member's account, with a password
  // that only this call's e-mail carries. Any other account is its person's
  // (a password of their own, another community's invitation or membership):
  // it is never touched.
  auto own = ports::LeftByOwnAttempt(follow.ctx(), *held, tenant_id, email, *repo_, invitation_repo_.get());
  if (!own) return base::Fail(Join(ErrAccountNotCreated(), own.error()));
  if (!*own) return base::Fail(ErrEmailExists());
  auto taken = user_creator_->TakeOverAccount(follow.ctx(), email, password, role, tenant_id);
  if (taken) return base::Ok();
  // This community's account without its group or membership is taken back whole.
  if (user_deleter_) {
    if (auto st = user_deleter_->DeleteUser(follow.ctx(), email); !st) {
      base::log::Default()->Error("staff create undo: delete user failed",
                                  {{"error", st.error()}, {"tenantID", std::string(tenant_id)}});
    }
  }
  return base::Fail(Join(ErrAccountNotCreated(), taken.error()));
}

base::Result<CreatedStaff> CreateStaff::Welcome(const base::Context& call_ctx, const CreateStaffInput& input,
                                                Staff membership, const std::string& password) {
  // The membership and the account are stored: what follows runs to its end
  // even when the call's deadline passed while the store answered.
  FollowUp follow(call_ctx);
  const base::Context& ctx = follow.ctx();
  const std::string tenant_name = TenantName(ctx, tenant_repo_.get(), input.tenant_id);
  if (auto st = email_sender_->SendWelcome(ctx, input.email, input.name, tenant_name, password);
      !st) {
    if (domain::repository::FateOf(st.error()) == WriteFate::kUnknown) {
      // Handed to the queue, its answer lost or a failure after the handing:
      // the e-mail may well be on its way, so the member stands and nothing
      // is sent again; the administrator is told, and how to send a new
      // password should none arrive.
      base::log::Default()->Warn("welcome email unconfirmed",
                                 {{"error", st.error()}, {"tenantID", input.tenant_id}});
      return CreatedStaff{std::move(membership), Join(ErrWelcomeEmailUnconfirmed(), st.error())};
    }
    base::log::Default()->Error("welcome email with temporary password failed",
                                {{"error", st.error()}, {"tenantID", input.tenant_id}});
    if (!TakeBackAccount(ctx, input, /*membership_stored=*/true)) {
      return base::Fail(Join(ErrWelcomeEmailNotSentMemberKept(), st.error()));
    }
    return base::Fail(Join(ErrWelcomeEmailNotSent(), st.error()));
  }

  if (notification_repo_) {
    auto notification = domain::entity::NewNotification(input.tenant_id, input.email, "welcome",
                                                        "email", input.email);
    if (notification) {
      notification->MarkSent();
      (void)notification_repo_->Create(ctx, *notification);  // the record is best effort
    }
  }
  return CreatedStaff{std::move(membership), {}};
}

bool CreateStaff::TakeBackAccount(const base::Context& ctx, const CreateStaffInput& input,
                                  bool membership_stored) const {
  if (membership_stored) {
    if (auto st = repo_->Delete(ctx, input.tenant_id, input.email);
        !st && domain::repository::FateOf(st.error()) != WriteFate::kRefused) {
      // Not refused (a refused delete found no membership): the membership
      // may still be listed, so its account stays and the two never part (a
      // password reset then gives the person a way in).
      base::log::Default()->Error("staff create undo: delete membership failed, account kept",
                                  {{"error", st.error()}, {"tenantID", input.tenant_id}});
      return false;
    }
  }
  if (!user_deleter_) {
    base::log::Default()->Error("staff create undo: no user deleter, account left in the user pool",
                                {{"tenantID", input.tenant_id}});
    return true;
  }
  if (auto st = user_deleter_->DeleteUser(ctx, input.email); !st) {
    // This community's account with no membership never blocks its address:
    // the next create of this community takes it over.
    base::log::Default()->Error("staff create undo: delete user failed",
                                {{"error", st.error()}, {"tenantID", input.tenant_id}});
  }
  return true;
}

// --- ListStaffByTenant ---------------------------------------------------------

base::Result<std::vector<Staff>> ListStaffByTenant::Execute(const base::Context& ctx,
                                                            const ListStaffInput& input) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  TOLVIA_TRY_ASSIGN(auto members, repo_->FindByTenant(ctx, input.tenant_id));
  return members;
}

// --- ChangeStaffRole -----------------------------------------------------------

base::Status ChangeStaffRole::Execute(const base::Context& ctx, const ChangeRoleInput& input) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  TOLVIA_TRY_ASSIGN(auto member, FindMember(ctx, *repo_, input.tenant_id, input.staff_email));
  const StaffRole new_role(input.new_role);
  if (!new_role.Valid()) return base::Fail(ErrInvalidRole());

  TOLVIA_TRY(ChangeMember(
      ctx, *repo_, input.tenant_id, input.staff_email, std::move(member),
      [&](Staff& m, domain::repository::StaffWriteGuard& guard) -> base::Status {
        if (IsActiveAdmin(m) && new_role != domain::entity::kStaffRoleAdmin) {
          TOLVIA_TRY_ASSIGN(guard.keeper_email,
                            GuardNotLastAdmin(ctx, *repo_, input.tenant_id, input.staff_email));
        }
        TOLVIA_TRY(m.ChangeRole(new_role));
        return repo_->UpdateGuarded(ctx, m, guard);
      }));

  if (sync_) {
    auto memberships = repo_->FindMembershipsByEmail(ctx, input.staff_email);
    if (memberships && !memberships->empty() &&
        memberships->front().TenantID() == input.tenant_id) {
      // The pool follows the store; a failed sync leaves the change in place.
      (void)sync_->SyncPrimaryGroup(ctx, input.staff_email, *memberships);
    }
  }
  return base::Ok();
}

// --- Taking a membership away ---------------------------------------------------

namespace {

// Reads the membership of (tenant, e-mail) and takes it away with `write(m,
// guard)` (a deactivation or a deletion) under ChangeMember's guard, which
// names the keeper when the membership is an active administrator's. Answers
// the role the membership had at the write.
template <class Write>
base::Result<StaffRole> TakeMembershipAway(const base::Context& ctx, domain::repository::StaffRepository& repo,
                                           std::string_view tenant_id, std::string_view email, Write write) {
  TOLVIA_TRY_ASSIGN(auto member, FindMember(ctx, repo, tenant_id, email));
  StaffRole role;
  TOLVIA_TRY(ChangeMember(ctx, repo, tenant_id, email, std::move(member),
                          [&](Staff& m, domain::repository::StaffWriteGuard& guard) -> base::Status {
                            if (IsActiveAdmin(m)) {
                              TOLVIA_TRY_ASSIGN(guard.keeper_email, GuardNotLastAdmin(ctx, repo, tenant_id, email));
                            }
                            role = m.Role();
                            return write(m, guard);
                          }));
  return role;
}

}  // namespace

// --- DeactivateStaff -----------------------------------------------------------

base::Status DeactivateStaff::Execute(const base::Context& ctx, const DeactivateStaffInput& input) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  TOLVIA_TRY_ASSIGN(const StaffRole role,
                    TakeMembershipAway(ctx, *repo_, input.tenant_id, input.staff_email,
                                       [&](Staff& m, const domain::repository::StaffWriteGuard& guard) {
                                         m.Deactivate();
                                         return repo_->UpdateGuarded(ctx, m, guard);
                                       }));

  if (!group_deleter_) return base::Ok();
  TOLVIA_TRY_ASSIGN(auto memberships, repo_->FindMembershipsByEmail(ctx, input.staff_email));
  for (const Staff& m : memberships) {
    if (m.Status() == domain::entity::kStaffStatusActive) return base::Ok();
  }
  return group_deleter_->RemoveUserFromGroup(ctx, input.staff_email, role.String());
}

// --- DeleteStaff ---------------------------------------------------------------

base::Status DeleteStaff::Execute(const base::Context& ctx, const DeleteStaffInput& input) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  TOLVIA_TRY_ASSIGN(const StaffRole role,
                    TakeMembershipAway(ctx, *repo_, input.tenant_id, input.staff_email,
                                       [&](const Staff&, const domain::repository::StaffWriteGuard& guard) {
                                         return repo_->DeleteGuarded(ctx, input.tenant_id, input.staff_email, guard);
                                       }));

  // The membership is gone: the account follows it to the end, also when the
  // call's deadline passed while the store answered.
  FollowUp follow(ctx);
  TOLVIA_TRY_ASSIGN(auto memberships, repo_->FindMembershipsByEmail(follow.ctx(), input.staff_email));
  if (memberships.empty()) {
    if (!del_) return base::Ok();
    // The account is its person's: a pending invitation of any community
    // still needs it (its e-mailed password is that person's way in), so it
    // stays as it is; the acceptance gives it its community and group.
    if (invitation_repo_) {
      TOLVIA_TRY_ASSIGN(bool needed,
                        ports::HeldByPendingInvitation(follow.ctx(), input.staff_email, "", *invitation_repo_));
      if (needed) return base::Ok();
    }
    TOLVIA_TRY(del_->RemoveUserFromGroup(follow.ctx(), input.staff_email, role.String()));
    return del_->DeleteUser(follow.ctx(), input.staff_email);
  }
  if (sync_) {
    // The pool follows the store; a failed sync leaves the deletion in place.
    (void)sync_->SyncPrimaryTenant(follow.ctx(), input.staff_email, memberships);
    (void)sync_->SyncPrimaryGroup(follow.ctx(), input.staff_email, memberships);
  }
  return base::Ok();
}

// --- ResetStaffPassword --------------------------------------------------------

base::Status ResetStaffPassword::Execute(const base::Context& ctx,
                                         const ResetStaffPasswordInput& input) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  TOLVIA_TRY_ASSIGN(auto member, FindMember(ctx, *repo_, input.tenant_id, input.email));
  // Nothing changes unless the new password can be both set and delivered.
  if (!resetter_) return base::Fail(ErrPasswordResetterNotConfigured());
  if (!email_sender_) return base::Fail(ErrResetNotPossibleWithoutEmail());

  TOLVIA_TRY_ASSIGN(auto password, GeneratePassword());

  // The reset is the road back from a deactivation: the membership becomes
  // active again, and the account gets back the role group of its primary
  // membership (a deactivation of the last active membership removed it), so
  // that the person's next sign-in passes the token check.
  // Written under the guard of its read, so that a role or status changed
  // meanwhile (say, a promotion) is not written back over with the old one.
  TOLVIA_TRY(ChangeMember(ctx, *repo_, input.tenant_id, input.email, member,
                          [&](Staff& m, domain::repository::StaffWriteGuard& guard) {
                            if (m.Status() == domain::entity::kStaffStatusInactive) m.Activate();
                            member = m;
                            return repo_->UpdateGuarded(ctx, m, guard);
                          }));
  TOLVIA_TRY(ResetAccount(ctx, input.email, password));

  const std::string tenant_name = TenantName(ctx, tenant_repo_.get(), input.tenant_id);
  if (auto st = email_sender_->SendPasswordReset(ctx, input.email, member.Name(), tenant_name,
                                                 password);
      !st) {
    base::log::Default()->Error("password reset email failed",
                                {{"error", st.error()}, {"tenantID", input.tenant_id}});
    return base::Fail(Join(ErrResetEmailNotSent(), st.error()));
  }
  return base::Ok();
}

base::Status ResetStaffPassword::ResetAccount(const base::Context& ctx, std::string_view email,
                                              const std::string& password) {
  std::vector<Staff> memberships;
  if (sync_ || creator_) {
    TOLVIA_TRY_ASSIGN(memberships, repo_->FindMembershipsByEmail(ctx, email));
  }
  base::Status done = base::Ok();
  if (sync_) done = sync_->SyncPrimaryGroup(ctx, email, memberships);
  if (done) done = resetter_->SetUserPassword(ctx, email, password, /*permanent=*/false);
  if (done || !creator_ || memberships.empty()) return done;
  // A membership whose account is gone (a create whose membership landed
  // after the call had taken its account back): the reset makes it, for the
  // primary membership, with the new temporary password.
  auto held = creator_->ReadAccount(ctx, email);
  if (!held || *held != ports::AccountState::kNone) return done;
  const Staff& primary = memberships.front();
  return creator_->CreateUser(ctx, email, password, primary.Role().String(), primary.TenantID());
}

// --- RecordStaffVersion --------------------------------------------------------

void RecordStaffVersion::Execute(const base::Context& ctx, const RecordVersionInput& input) {
  if (!repo_) return;
  // The record carries the membership's role and status with it: it is written
  // under the guard of its read, so that a role or status changed meanwhile is
  // not written back over with the old one; after such a refusal it starts
  // again from a fresh read. Its failures never fail a sign-in.
  // A membership the caller has just read serves the first attempt; a retry
  // after a refusal reads afresh.
  for (int attempt = 1; attempt <= kGuardedAttempts; ++attempt) {
    std::optional<Staff> read;
    if (attempt == 1 && input.known) {
      read = input.known;
    } else {
      auto primary = repo_->FindByEmail(ctx, input.staff_email);
      if (!primary || !primary->has_value()) return;
      read = std::move(*primary);
    }
    Staff member = std::move(*read);
    const domain::repository::StaffWriteGuard guard{member.Role(), member.Status(), ""};
    member.SetAppVersion(input.app_version, input.os, base::NowUTCSeconds());
    auto written = repo_->UpdateGuarded(ctx, member, guard);
    if (written || !base::Is(written.error(), domain::repository::ErrStaffChanged())) return;
    if (PauseBeforeDecidingAgain(ctx, attempt)) return;
  }
}

}  // namespace tolvia::application::staff
