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
  // The community the account was made for ("custom:tenant_id" of the
  // signed-in account): the one whose e-mail the person used to sign in.
  // Only that community's pending invitation is accepted; empty: none.
  std::string account_tenant_id;
};

// A stored invitation; `email_error` is empty when its notice was handed to the
// e-mail sender, else it wraps ErrInvitationEmailNotSent() (only for a person who
// already has an account: a new person's invitation is never kept unsent).
struct CreatedInvitation {
  domain::entity::Invitation invitation;
  base::Error email_error;
  // The address's pending invitation of this community was there already (an
  // earlier invitation whose account or e-mail never followed): it was
  // completed and its e-mail sent again, with a new temporary password when
  // the account is this community's (any password sent before is void).
  bool resent = false;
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

class SubmissionTurns;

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
  // How the invitation to go on from came to be stored.
  enum class Stored {
    kNew,           // by this call
    kEarlierPress,  // by an earlier press of the same submission
    kUnfinished,    // by an earlier invitation of the address, long enough
                    // ago that its own call has ended
  };
  struct StoredInvitation {
    domain::entity::Invitation invitation;
    Stored how;
  };

  std::string TenantName(const base::Context& ctx, std::string_view tenant_id) const;
  base::Result<CreatedInvitation> InviteExistingUser(const base::Context& ctx,
                                                     const CreateInvitationInput& input,
                                                     domain::entity::Invitation invitation);
  // The existing-user e-mail for an invitation already stored.
  CreatedInvitation NotifyExistingUser(const base::Context& ctx, const CreateInvitationInput& input,
                                       domain::entity::Invitation invitation);
  // Stores the invitation. A refusal because the address's pending
  // invitation is there already answers that one when this road may go on
  // from it: the one this very submission makes (stored by an earlier
  // press), or, on the new-person road (`complete_unfinished`), one whose
  // own call has surely ended. Any other refusal is the store's.
  base::Result<StoredInvitation> Store(const base::Context& ctx, const CreateInvitationInput& input,
                                       domain::entity::Invitation invitation, bool complete_unfinished);
  // Revokes the invitation this call stored, when a later step failed.
  void TakeBackInvitation(const base::Context& ctx, const CreateInvitationInput& input) const;
  base::Result<CreatedInvitation> InviteNewUser(const base::Context& ctx,
                                                const CreateInvitationInput& input,
                                                domain::entity::Invitation invitation);
  // The account of a stored new-person invitation and its e-mail.
  base::Result<CreatedInvitation> ProvideAccountAndMail(const base::Context& ctx, const CreateInvitationInput& input,
                                                        StoredInvitation stored);
  // The new-person e-mail with the temporary password; a refused one takes
  // the invitation (and the account this call made) back.
  base::Result<CreatedInvitation> SendNewPersonInvitation(const base::Context& ctx, const CreateInvitationInput& input,
                                                          domain::entity::Invitation invitation,
                                                          const std::string& password, bool account_created,
                                                          bool resent);
  // Takes back an account made for an invitation that could not be completed.
  void RemoveAccount(const base::Context& ctx, std::string_view email) const;

  std::shared_ptr<domain::repository::InvitationRepository> invitation_repo_;
  std::shared_ptr<domain::repository::StaffRepository> staff_repo_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  std::shared_ptr<UserCreator> user_creator_;
  std::shared_ptr<UserRemover> user_remover_;
  std::shared_ptr<ports::EmailSender> email_sender_;
  std::shared_ptr<const domain::clock::Clock> clock_;
  // The presses of one submission run one after the other in this process.
  std::shared_ptr<SubmissionTurns> turns_;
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
