#pragma once
// Invitation use cases: inviting an address into a community, listing, revoking
// (which also serves the invitee's decline) and accepting invitations, and the
// acceptance that runs after a person's first sign-in.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/invitation/ports.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/invitation.hpp"
#include "internal/domain/entity/submission.hpp"

namespace tolvia::domain::repository {
class InvitationRepository;
class StaffRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository
namespace tolvia::domain::clock {
class Clock;
}
namespace tolvia::application::ports {
class EmailSender;
}

namespace tolvia::application::invitation {

struct CreateInvitationInput {
  std::string tenant_id;
  std::string email;
  std::string name;
  std::string role;
  std::string invited_by;
  // The form's submission key: the invitation's identifier is derived from it,
  // and a press again finds the pending invitation an earlier press of the
  // same form stored and goes on from there. None: a random identifier.
  std::optional<domain::entity::SubmissionKey> submission;
};

struct AcceptInvitationInput {
  std::string tenant_id;
  std::string email;
};

struct RevokeInvitationInput {
  std::string tenant_id;
  std::string email;
};

struct AcceptInvitationOnFirstLoginInput {
  std::string email;
};

// A stored invitation; `email_error` is empty when its notice was handed to the
// e-mail sender, else it wraps ErrInvitationEmailNotSent() (only for a person who
// already has an account: a new person's invitation is never kept unsent).
struct CreatedInvitation {
  domain::entity::Invitation invitation;
  base::Error email_error;
};

// Contracts through which the controllers reach the use cases.
class CreateInvitationUseCase {
 public:
  virtual ~CreateInvitationUseCase();
  virtual base::Result<CreatedInvitation> Execute(const base::Context& ctx,
                                                  const CreateInvitationInput& input) = 0;
};
class ListInvitationsByTenantUseCase {
 public:
  virtual ~ListInvitationsByTenantUseCase();
  virtual base::Result<std::vector<domain::entity::Invitation>> Execute(
      const base::Context& ctx, std::string_view tenant_id) = 0;
};
class ListMyInvitationsUseCase {
 public:
  virtual ~ListMyInvitationsUseCase();
  virtual base::Result<std::vector<domain::entity::Invitation>> Execute(const base::Context& ctx,
                                                                        std::string_view email) = 0;
};
class RevokeInvitationUseCase {
 public:
  virtual ~RevokeInvitationUseCase();
  virtual base::Status Execute(const base::Context& ctx, const RevokeInvitationInput& input) = 0;
};
class AcceptInvitationUseCase {
 public:
  virtual ~AcceptInvitationUseCase();
  virtual base::Status Execute(const base::Context& ctx, const AcceptInvitationInput& input) = 0;
};
class AcceptInvitationOnFirstLoginUseCase {
 public:
  virtual ~AcceptInvitationOnFirstLoginUseCase();
  virtual base::Status Execute(const base::Context& ctx,
                               const AcceptInvitationOnFirstLoginInput& input) = 0;
};

class CreateInvitation final : public CreateInvitationUseCase {
 public:
  // Any collaborator but the two repositories may be null.
  CreateInvitation(std::shared_ptr<domain::repository::InvitationRepository> invitation_repo,
                   std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                   std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                   std::shared_ptr<UserCreator> user_creator,
                   std::shared_ptr<UserRemover> user_remover,
                   std::shared_ptr<ports::EmailSender> email_sender,
                   std::shared_ptr<const domain::clock::Clock> clock);

  base::Result<CreatedInvitation> Execute(const base::Context& ctx,
                                          const CreateInvitationInput& input) override;

 private:
  std::string TenantName(const base::Context& ctx, std::string_view tenant_id) const;
  base::Result<CreatedInvitation> InviteExistingUser(const base::Context& ctx,
                                                     const CreateInvitationInput& input,
                                                     domain::entity::Invitation invitation);
  // The existing-user e-mail for an invitation already stored.
  CreatedInvitation NotifyExistingUser(const base::Context& ctx, const CreateInvitationInput& input,
                                       domain::entity::Invitation invitation);
  // Stores the invitation. With a submission key, a refusal because the
  // address's pending invitation is the one this very submission makes (same
  // identifier), stored by an earlier press, answers that one: the road goes
  // on from it.
  base::Result<domain::entity::Invitation> Store(const base::Context& ctx, const CreateInvitationInput& input,
                                                 domain::entity::Invitation invitation);
  // Revokes the invitation this call stored, when a later step failed.
  void TakeBackInvitation(const base::Context& ctx, const CreateInvitationInput& input) const;
  base::Result<CreatedInvitation> InviteNewUser(const base::Context& ctx,
                                                const CreateInvitationInput& input,
                                                domain::entity::Invitation invitation);
  // Takes back an account made for an invitation that could not be completed.
  void RemoveAccount(const base::Context& ctx, std::string_view email) const;

  std::shared_ptr<domain::repository::InvitationRepository> invitation_repo_;
  std::shared_ptr<domain::repository::StaffRepository> staff_repo_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  std::shared_ptr<UserCreator> user_creator_;
  std::shared_ptr<UserRemover> user_remover_;
  std::shared_ptr<ports::EmailSender> email_sender_;
  std::shared_ptr<const domain::clock::Clock> clock_;
};

class ListInvitationsByTenant final : public ListInvitationsByTenantUseCase {
 public:
  explicit ListInvitationsByTenant(std::shared_ptr<domain::repository::InvitationRepository> repo)
      : repo_(std::move(repo)) {}
  base::Result<std::vector<domain::entity::Invitation>> Execute(
      const base::Context& ctx, std::string_view tenant_id) override;

 private:
  std::shared_ptr<domain::repository::InvitationRepository> repo_;
};

class ListMyInvitations final : public ListMyInvitationsUseCase {
 public:
  explicit ListMyInvitations(std::shared_ptr<domain::repository::InvitationRepository> repo)
      : repo_(std::move(repo)) {}
  base::Result<std::vector<domain::entity::Invitation>> Execute(const base::Context& ctx,
                                                                std::string_view email) override;

 private:
  std::shared_ptr<domain::repository::InvitationRepository> repo_;
};

class RevokeInvitation final : public RevokeInvitationUseCase {
 public:
  explicit RevokeInvitation(std::shared_ptr<domain::repository::InvitationRepository> repo)
      : repo_(std::move(repo)) {}
  base::Status Execute(const base::Context& ctx, const RevokeInvitationInput& input) override;

 private:
  std::shared_ptr<domain::repository::InvitationRepository> repo_;
};

class AcceptInvitation final : public AcceptInvitationUseCase {
 public:
  AcceptInvitation(std::shared_ptr<domain::repository::InvitationRepository> invitation_repo,
                   std::shared_ptr<domain::repository::StaffRepository> staff_repo,
                   std::shared_ptr<MembershipSync> sync)
      : invitation_repo_(std::move(invitation_repo)),
        staff_repo_(std::move(staff_repo)),
        sync_(std::move(sync)) {}
  base::Status Execute(const base::Context& ctx, const AcceptInvitationInput& input) override;

 private:
  std::shared_ptr<domain::repository::InvitationRepository> invitation_repo_;
  std::shared_ptr<domain::repository::StaffRepository> staff_repo_;
  std::shared_ptr<MembershipSync> sync_;
};

class AcceptInvitationOnFirstLogin final : public AcceptInvitationOnFirstLoginUseCase {
 public:
  AcceptInvitationOnFirstLogin(
      std::shared_ptr<domain::repository::InvitationRepository> invitation_repo,
      std::shared_ptr<domain::repository::StaffRepository> staff_repo,
      std::shared_ptr<MembershipSync> sync)
      : invitation_repo_(std::move(invitation_repo)),
        staff_repo_(std::move(staff_repo)),
        sync_(std::move(sync)) {}
  base::Status Execute(const base::Context& ctx,
                       const AcceptInvitationOnFirstLoginInput& input) override;

 private:
  std::shared_ptr<domain::repository::InvitationRepository> invitation_repo_;
  std::shared_ptr<domain::repository::StaffRepository> staff_repo_;
  std::shared_ptr<MembershipSync> sync_;
};

// Constructors under the names the composition uses.
std::shared_ptr<CreateInvitation> NewCreateInvitation(
    std::shared_ptr<domain::repository::InvitationRepository> invitation_repo,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<UserCreator> user_creator, std::shared_ptr<UserRemover> user_remover,
    std::shared_ptr<ports::EmailSender> email_sender,
    std::shared_ptr<const domain::clock::Clock> clock);
std::shared_ptr<AcceptInvitationOnFirstLogin> NewAcceptInvitationOnFirstLogin(
    std::shared_ptr<domain::repository::InvitationRepository> invitation_repo,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo,
    std::shared_ptr<MembershipSync> sync);

}  // namespace tolvia::application::invitation
