#pragma once
// Staff use cases: the memberships of the active community and the user-pool
// accounts behind them, kept in step (the account's role group and
// "custom:tenant_id" follow the person's primary membership, the first that the
// staff repository lists for the address).
//
// A community never loses its last active administrator, also when two
// administrators take each other's rights away at the same moment: every
// change of a membership is written under a guard that the store checks with
// the write (the membership is as it was read, and the other active
// administrator relied upon is still one), and a refused write is decided
// again from a fresh read (ChangeMember in staff.cpp).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/staff/ports.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::domain::repository {
class StaffRepository;
class TenantRepository;
class NotificationRepository;
class InvitationRepository;
}  // namespace tolvia::domain::repository
namespace tolvia::application::ports {
class EmailSender;
}

namespace tolvia::application::staff {

struct CreateStaffInput {
  std::string tenant_id;
  std::string name;
  std::string email;
  std::string role;
};
struct ListStaffInput {
  std::string tenant_id;
};
struct ChangeRoleInput {
  std::string staff_email;
  std::string tenant_id;
  std::string new_role;
};
struct DeactivateStaffInput {
  std::string staff_email;
  std::string tenant_id;
};
struct DeleteStaffInput {
  std::string staff_email;
  std::string tenant_id;
};
struct ResetStaffPasswordInput {
  std::string tenant_id;
  std::string email;
};
struct RecordVersionInput {
  std::string staff_email;
  std::string app_version;
  std::string os;
  // The member's first membership (by community id) when the caller has just
  // read it; without it the record reads it first.
  std::optional<domain::entity::Staff> known;
};

// A member created with its account; `email_warning` is empty when the welcome
// e-mail was handed to the queue, else it says (in Spanish) that its delivery
// could not be confirmed and how to send the password again.
struct CreatedStaff {
  domain::entity::Staff member;
  base::Error email_warning;
};

// Contracts through which the controllers reach the use cases.
class CreateStaffUseCase {
 public:
  virtual ~CreateStaffUseCase();
  virtual base::Result<CreatedStaff> Execute(const base::Context& ctx, const CreateStaffInput& input) = 0;
};
class ListStaffByTenantUseCase {
 public:
  virtual ~ListStaffByTenantUseCase();
  virtual base::Result<std::vector<domain::entity::Staff>> Execute(const base::Context& ctx,
                                                                   const ListStaffInput& input) = 0;
};
class ChangeStaffRoleUseCase {
 public:
  virtual ~ChangeStaffRoleUseCase();
  virtual base::Status Execute(const base::Context& ctx, const ChangeRoleInput& input) = 0;
};
class DeactivateStaffUseCase {
 public:
  virtual ~DeactivateStaffUseCase();
  virtual base::Status Execute(const base::Context& ctx, const DeactivateStaffInput& input) = 0;
};
class DeleteStaffUseCase {
 public:
  virtual ~DeleteStaffUseCase();
  virtual base::Status Execute(const base::Context& ctx, const DeleteStaffInput& input) = 0;
};
class ResetStaffPasswordUseCase {
 public:
  virtual ~ResetStaffPasswordUseCase();
  virtual base::Status Execute(const base::Context& ctx, const ResetStaffPasswordInput& input) = 0;
};
class RecordStaffVersionUseCase {
 public:
  virtual ~RecordStaffVersionUseCase();
  virtual void Execute(const base::Context& ctx, const RecordVersionInput& input) = 0;
};

class CreateStaff final : public CreateStaffUseCase {
 public:
  // `invitation_repo` (may be null) tells whether another community's pending
  // invitation holds an account the pool already has.
  CreateStaff(std::shared_ptr<domain::repository::StaffRepository> repo,
              std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
              std::shared_ptr<UserCreator> user_creator, std::shared_ptr<UserDeleter> user_deleter,
              std::shared_ptr<ports::EmailSender> email_sender,
              std::shared_ptr<domain::repository::NotificationRepository> notification_repo,
              std::shared_ptr<domain::repository::InvitationRepository> invitation_repo = nullptr);
  base::Result<CreatedStaff> Execute(const base::Context& ctx, const CreateStaffInput& input) override;

 private:
  // The account of the address for this member: created, or, when the pool
  // already holds one left by this community's own earlier attempt, taken
  // over with `password`. Anyone else's account is never touched: "email
  // already exists".
  base::Status ProvideAccount(const base::Context& ctx, std::string_view email, const std::string& password,
                              std::string_view role, std::string_view tenant_id);
  // The welcome e-mail with the temporary password; a refused one takes the
  // member back.
  base::Result<CreatedStaff> Welcome(const base::Context& ctx, const CreateStaffInput& input,
                                     domain::entity::Staff membership, const std::string& password);
  // Removes the membership (when stored) and then the account; false when the
  // membership could not be removed (both then stay).
  bool TakeBackAccount(const base::Context& ctx, const CreateStaffInput& input,
                       bool membership_stored) const;

  std::shared_ptr<domain::repository::StaffRepository> repo_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  std::shared_ptr<UserCreator> user_creator_;
  std::shared_ptr<UserDeleter> user_deleter_;
  std::shared_ptr<ports::EmailSender> email_sender_;
  std::shared_ptr<domain::repository::NotificationRepository> notification_repo_;
  std::shared_ptr<domain::repository::InvitationRepository> invitation_repo_;
};

class ListStaffByTenant final : public ListStaffByTenantUseCase {
 public:
  explicit ListStaffByTenant(std::shared_ptr<domain::repository::StaffRepository> repo)
      : repo_(std::move(repo)) {}
  base::Result<std::vector<domain::entity::Staff>> Execute(const base::Context& ctx,
                                                           const ListStaffInput& input) override;

 private:
  std::shared_ptr<domain::repository::StaffRepository> repo_;
};

class ChangeStaffRole final : public ChangeStaffRoleUseCase {
 public:
  ChangeStaffRole(std::shared_ptr<domain::repository::StaffRepository> repo,
                  std::shared_ptr<MembershipSync> sync)
      : repo_(std::move(repo)), sync_(std::move(sync)) {}
  base::Status Execute(const base::Context& ctx, const ChangeRoleInput& input) override;

 private:
  std::shared_ptr<domain::repository::StaffRepository> repo_;
  std::shared_ptr<MembershipSync> sync_;
};

class DeactivateStaff final : public DeactivateStaffUseCase {
 public:
  DeactivateStaff(std::shared_ptr<domain::repository::StaffRepository> repo,
                  std::shared_ptr<UserGroupDeleter> group_deleter)
      : repo_(std::move(repo)), group_deleter_(std::move(group_deleter)) {}
  base::Status Execute(const base::Context& ctx, const DeactivateStaffInput& input) override;

 private:
  std::shared_ptr<domain::repository::StaffRepository> repo_;
  std::shared_ptr<UserGroupDeleter> group_deleter_;
};

class DeleteStaff final : public DeleteStaffUseCase {
 public:
  // The account of a person whose last membership goes is deleted with it,
  // unless a pending invitation (of any community) still needs it; without
  // `invitation_repo` none is looked for.
  DeleteStaff(std::shared_ptr<domain::repository::StaffRepository> repo,
              std::shared_ptr<UserDeleter> del, std::shared_ptr<MembershipSync> sync,
              std::shared_ptr<domain::repository::InvitationRepository> invitation_repo = nullptr)
      : repo_(std::move(repo)), del_(std::move(del)), sync_(std::move(sync)),
        invitation_repo_(std::move(invitation_repo)) {}
  base::Status Execute(const base::Context& ctx, const DeleteStaffInput& input) override;

 private:
  std::shared_ptr<domain::repository::StaffRepository> repo_;
  std::shared_ptr<UserDeleter> del_;
  std::shared_ptr<MembershipSync> sync_;
  std::shared_ptr<domain::repository::InvitationRepository> invitation_repo_;
};

class ResetStaffPassword final : public ResetStaffPasswordUseCase {
 public:
  // `sync` restores the account's role group when the reset reactivates a
  // membership; it may be null. `creator` (may be null) makes the account of
  // a membership that has none (a create whose membership was stored after
  // the call had given up on it), so that the reset finishes that member.
  ResetStaffPassword(std::shared_ptr<domain::repository::StaffRepository> repo,
                     std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                     std::shared_ptr<UserPasswordResetter> resetter,
                     std::shared_ptr<ports::EmailSender> email_sender,
                     std::shared_ptr<MembershipSync> sync = nullptr,
                     std::shared_ptr<UserCreator> creator = nullptr)
      : repo_(std::move(repo)),
        tenant_repo_(std::move(tenant_repo)),
        resetter_(std::move(resetter)),
        email_sender_(std::move(email_sender)),
        sync_(std::move(sync)),
        creator_(std::move(creator)) {}
  base::Status Execute(const base::Context& ctx, const ResetStaffPasswordInput& input) override;

 private:
  // The account's role group from the primary membership and the new
  // temporary password; the account made when it is missing.
  base::Status ResetAccount(const base::Context& ctx, std::string_view email, const std::string& password);

  std::shared_ptr<domain::repository::StaffRepository> repo_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  std::shared_ptr<UserPasswordResetter> resetter_;
  std::shared_ptr<ports::EmailSender> email_sender_;
  std::shared_ptr<MembershipSync> sync_;
  std::shared_ptr<UserCreator> creator_;
};

class RecordStaffVersion final : public RecordStaffVersionUseCase {
 public:
  explicit RecordStaffVersion(std::shared_ptr<domain::repository::StaffRepository> repo)
      : repo_(std::move(repo)) {}
  void Execute(const base::Context& ctx, const RecordVersionInput& input) override;

 private:
  std::shared_ptr<domain::repository::StaffRepository> repo_;
};

// Constructors under the names the composition uses.
inline std::shared_ptr<CreateStaff> NewCreateStaff(
    std::shared_ptr<domain::repository::StaffRepository> repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<UserCreator> user_creator, std::shared_ptr<UserDeleter> user_deleter,
    std::shared_ptr<ports::EmailSender> email_sender,
    std::shared_ptr<domain::repository::NotificationRepository> notification_repo,
    std::shared_ptr<domain::repository::InvitationRepository> invitation_repo = nullptr) {
  return std::make_shared<CreateStaff>(std::move(repo), std::move(tenant_repo),
                                       std::move(user_creator), std::move(user_deleter),
                                       std::move(email_sender), std::move(notification_repo),
                                       std::move(invitation_repo));
}
inline std::shared_ptr<ListStaffByTenant> NewListStaffByTenant(
    std::shared_ptr<domain::repository::StaffRepository> repo) {
  return std::make_shared<ListStaffByTenant>(std::move(repo));
}
inline std::shared_ptr<ChangeStaffRole> NewChangeStaffRole(
    std::shared_ptr<domain::repository::StaffRepository> repo,
    std::shared_ptr<MembershipSync> sync) {
  return std::make_shared<ChangeStaffRole>(std::move(repo), std::move(sync));
}
inline std::shared_ptr<DeactivateStaff> NewDeactivateStaff(
    std::shared_ptr<domain::repository::StaffRepository> repo,
    std::shared_ptr<UserGroupDeleter> group_deleter) {
  return std::make_shared<DeactivateStaff>(std::move(repo), std::move(group_deleter));
}
inline std::shared_ptr<DeleteStaff> NewDeleteStaff(
    std::shared_ptr<domain::repository::StaffRepository> repo, std::shared_ptr<UserDeleter> del,
    std::shared_ptr<MembershipSync> sync,
    std::shared_ptr<domain::repository::InvitationRepository> invitation_repo = nullptr) {
  return std::make_shared<DeleteStaff>(std::move(repo), std::move(del), std::move(sync),
                                       std::move(invitation_repo));
}
inline std::shared_ptr<ResetStaffPassword> NewResetStaffPassword(
    std::shared_ptr<domain::repository::StaffRepository> repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<UserPasswordResetter> resetter,
    std::shared_ptr<ports::EmailSender> email_sender, std::shared_ptr<MembershipSync> sync = nullptr,
    std::shared_ptr<UserCreator> creator = nullptr) {
  return std::make_shared<ResetStaffPassword>(std::move(repo), std::move(tenant_repo),
                                              std::move(resetter), std::move(email_sender),
                                              std::move(sync), std::move(creator));
}
inline std::shared_ptr<RecordStaffVersion> NewRecordStaffVersion(
    std::shared_ptr<domain::repository::StaffRepository> repo) {
  return std::make_shared<RecordStaffVersion>(std::move(repo));
}

// Passes when some member of the community other than `target_email` is an
// active administrator, and answers that member's address (the keeper that the
// guarded write then relies on, see ChangeMember in staff.cpp); else
// ErrLastAdmin(). The list's error unchanged.
base::Result<std::string> GuardNotLastAdmin(const base::Context& ctx,
                                            domain::repository::StaffRepository& lister,
                                            std::string_view tenant_id,
                                            std::string_view target_email);

// A temporary password the pool's standard policy accepts
// (base::TemporaryPassword); a failure of the source is an error (no partial password is ever used).
base::Result<std::string> GeneratePassword();

}  // namespace tolvia::application::staff
