#include "internal/application/staff/staff.hpp"

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/staff/errors.hpp"
#include "internal/application/staff/ports.hpp"
#include "internal/base/log.hpp"
#include "internal/base/random.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/notification.hpp"
#include "internal/domain/repository/notification_repository.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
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

base::Status GuardNotLastAdmin(const base::Context& ctx,
                               domain::repository::StaffRepository& lister,
                               std::string_view tenant_id, std::string_view target_email) {
  TOLVIA_TRY_ASSIGN(auto members, lister.FindByTenant(ctx, tenant_id));
  for (const Staff& member : members) {
    // The store keys addresses in lower case, so the target is recognised
    // whatever the letter case it was written in.
    if (IsActiveAdmin(member) && !base::EqualFold(member.Email(), target_email)) {
      return base::Ok();
    }
  }
  return base::Fail(ErrLastAdmin());
}

// --- CreateStaff -------------------------------------------------------------

CreateStaff::CreateStaff(
    std::shared_ptr<domain::repository::StaffRepository> repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<UserCreator> user_creator, std::shared_ptr<UserDeleter> user_deleter,
    std::shared_ptr<ports::EmailSender> email_sender,
    std::shared_ptr<domain::repository::NotificationRepository> notification_repo)
    : repo_(std::move(repo)),
      tenant_repo_(std::move(tenant_repo)),
      user_creator_(std::move(user_creator)),
      user_deleter_(std::move(user_deleter)),
      email_sender_(std::move(email_sender)),
      notification_repo_(std::move(notification_repo)) {}

base::Result<Staff> CreateStaff::Execute(const base::Context& ctx, const CreateStaffInput& input) {
  const StaffRole role(input.role);
  if (!role.Valid()) return base::Fail(ErrInvalidRole());
  if (!domain::vo::NewEmail(input.email)) return base::Fail(ErrInvalidEmail());
  TOLVIA_TRY_ASSIGN(auto membership, domain::entity::NewStaff(input.tenant_id, input.name, input.email, role));
  if (!user_creator_) return base::Fail(ErrUserCreatorNotConfigured());
  if (!repo_) return base::Fail(ErrNotConfigured());

  TOLVIA_TRY_ASSIGN(auto existing, repo_->FindByEmail(ctx, input.email));
  if (existing.has_value()) return base::Fail(ErrEmailExists());

  // The temporary password travels only in the welcome e-mail.
  if (!email_sender_) return base::Fail(Join(ErrWelcomeEmailNotSent(), ErrEmailSenderNotConfigured()));

  TOLVIA_TRY_ASSIGN(auto password, GeneratePassword());

  if (auto st = user_creator_->CreateUser(ctx, input.email, password, input.role, input.tenant_id);
      !st) {
    return base::Fail(st.error());
  }
  if (auto st = repo_->Create(ctx, membership); !st) {
    TakeBackAccount(ctx, input, /*membership_stored=*/false);
    return base::Fail(st.error());
  }

  const std::string tenant_name = TenantName(ctx, tenant_repo_.get(), input.tenant_id);
  if (auto st = email_sender_->SendWelcome(ctx, input.email, input.name, tenant_name, password);
      !st) {
    base::log::Default()->Error("welcome email with temporary password failed",
                                {{"error", st.error()}, {"tenantID", input.tenant_id}});
    TakeBackAccount(ctx, input, /*membership_stored=*/true);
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
  return membership;
}

void CreateStaff::TakeBackAccount(const base::Context& ctx, const CreateStaffInput& input,
                                  bool membership_stored) const {
  if (membership_stored) {
    if (auto st = repo_->Delete(ctx, input.tenant_id, input.email); !st) {
      base::log::Default()->Error("staff create undo: delete membership failed",
                                  {{"error", st.error()}, {"tenantID", input.tenant_id}});
    }
  }
  if (!user_deleter_) {
    base::log::Default()->Error("staff create undo: no user deleter, account left in the user pool",
                                {{"tenantID", input.tenant_id}});
    return;
  }
  if (auto st = user_deleter_->DeleteUser(ctx, input.email); !st) {
    base::log::Default()->Error("staff create undo: delete user failed",
                                {{"error", st.error()}, {"tenantID", input.tenant_id}});
  }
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

  if (IsActiveAdmin(member) && new_role != domain::entity::kStaffRoleAdmin) {
    TOLVIA_TRY(GuardNotLastAdmin(ctx, *repo_, input.tenant_id, input.staff_email));
  }
  TOLVIA_TRY(member.ChangeRole(new_role));
  TOLVIA_TRY(repo_->Update(ctx, member));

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

// --- DeactivateStaff -----------------------------------------------------------

base::Status DeactivateStaff::Execute(const base::Context& ctx, const DeactivateStaffInput& input) {
  if (!repo_) return base::Fail(ErrNotConfigured());
  TOLVIA_TRY_ASSIGN(auto member, FindMember(ctx, *repo_, input.tenant_id, input.staff_email));
  if (IsActiveAdmin(member)) {
    TOLVIA_TRY(GuardNotLastAdmin(ctx, *repo_, input.tenant_id, input.staff_email));
  }
  const StaffRole role = member.Role();
  member.Deactivate();
  TOLVIA_TRY(repo_->Update(ctx, member));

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
  TOLVIA_TRY_ASSIGN(auto member, FindMember(ctx, *repo_, input.tenant_id, input.staff_email));
  if (IsActiveAdmin(member)) {
    TOLVIA_TRY(GuardNotLastAdmin(ctx, *repo_, input.tenant_id, input.staff_email));
  }
  TOLVIA_TRY(repo_->Delete(ctx, input.tenant_id, input.staff_email));

  TOLVIA_TRY_ASSIGN(auto memberships, repo_->FindMembershipsByEmail(ctx, input.staff_email));
  if (memberships.empty()) {
    if (!del_) return base::Ok();
    TOLVIA_TRY(del_->RemoveUserFromGroup(ctx, input.staff_email, member.Role().String()));
    return del_->DeleteUser(ctx, input.staff_email);
  }
  if (sync_) {
    // The pool follows the store; a failed sync leaves the deletion in place.
    (void)sync_->SyncPrimaryTenant(ctx, input.staff_email, memberships);
    (void)sync_->SyncPrimaryGroup(ctx, input.staff_email, memberships);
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
  if (member.Status() == domain::entity::kStaffStatusInactive) member.Activate();
  TOLVIA_TRY(repo_->Update(ctx, member));
  if (sync_) {
    TOLVIA_TRY_ASSIGN(auto memberships, repo_->FindMembershipsByEmail(ctx, input.email));
    TOLVIA_TRY(sync_->SyncPrimaryGroup(ctx, input.email, memberships));
  }
  TOLVIA_TRY(resetter_->SetUserPassword(ctx, input.email, password, /*permanent=*/false));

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

// --- RecordStaffVersion --------------------------------------------------------

void RecordStaffVersion::Execute(const base::Context& ctx, const RecordVersionInput& input) {
  if (!repo_) return;
  auto primary = repo_->FindByEmail(ctx, input.staff_email);
  if (!primary || !primary->has_value()) return;
  Staff member = std::move(**primary);
  member.SetAppVersion(input.app_version, input.os, base::NowUTCSeconds());
  (void)repo_->Update(ctx, member);  // the version record never fails a sign-in
}

}  // namespace tolvia::application::staff
