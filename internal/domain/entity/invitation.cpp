/*
 * Creates invitations and moves them through their status. A new invitation passes its checks and
 * starts as "pending"; a stored one is rebuilt with whatever status it had. Accept, Revoke and
 * Expire share one helper that allows a single move away from "pending", so an invitation's first
 * outcome is final.
 */
#include "internal/domain/entity/invitation.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

bool InvitationStatus::Valid() const {
  return value_ == "pending" || value_ == "accepted" || value_ == "expired" || value_ == "revoked";
}

// Not the opposite of pending: an unknown or empty status is neither pending nor terminal, so this
// lists the final values instead of negating.
bool InvitationStatus::IsTerminal() const {
  return value_ == "accepted" || value_ == "expired" || value_ == "revoked";
}

// A conflict rather than a plain failure; callers recognise it by identity through base::Is, not
// by its text.
TOLVIA_DEFINE_ERROR(ErrInvalidInvitationTransition, base::Conflict(), "invitation: invalid status transition")

class InvitationBuilder {
 public:
  static Invitation Make(std::string id, std::string tenant_id, vo::Email email, std::string name,
                         StaffRole role, InvitationStatus status, std::string invited_by,
                         base::Time expires_at, base::Time created_at) {
    Invitation inv;
    inv.id_ = std::move(id);
    inv.tenant_id_ = std::move(tenant_id);
    inv.email_ = std::move(email);
    inv.name_ = std::move(name);
    inv.role_ = std::move(role);
    inv.status_ = std::move(status);
    inv.invited_by_ = std::move(invited_by);
    inv.expires_at_ = expires_at;
    inv.created_at_ = created_at;
    return inv;
  }
};

base::Result<Invitation> NewInvitation(std::string_view id, std::string_view tenant_id,
                                       std::string_view email, std::string_view name,
                                       const StaffRole& role, std::string_view invited_by,
                                       base::Time expires_at) {
  if (id.empty()) return base::Fail("invitation id cannot be empty");
  if (tenant_id.empty()) return base::Fail("tenant id cannot be empty");
  // Parsed before the role and inviter are looked at, so a bad address is reported ahead of them.
  // The normalised result is what gets stored, not the text passed in.
  TOLVIA_TRY_ASSIGN(auto address, vo::NewEmail(email));
  if (!role.Valid()) return base::Fail("invalid staff role");
  if (invited_by.empty()) return base::Fail("invitedBy cannot be empty");
  if (base::IsZero(expires_at)) return base::Fail("invitation expiresAt cannot be zero");
  // The size is the name's only rule, which is why an empty name passes.
  TOLVIA_TRY(vo::CheckTextSize("Nombre", name, vo::kShortTextKB));
  // The expiry keeps its fraction of a second, while the creation time is cut to whole seconds.
  return InvitationBuilder::Make(std::string(id), std::string(tenant_id), std::move(address),
                                 std::string(name), role, kInvitationStatusPending,
                                 std::string(invited_by), expires_at, base::NowUTCSeconds());
}

Invitation ReconstructInvitation(std::string id, std::string tenant_id, vo::Email email,
                                 std::string name, StaffRole role, InvitationStatus status,
                                 std::string invited_by, base::Time expires_at,
                                 base::Time created_at) {
  return InvitationBuilder::Make(std::move(id), std::move(tenant_id), std::move(email),
                                 std::move(name), std::move(role), std::move(status),
                                 std::move(invited_by), expires_at, created_at);
}

namespace {

// Changes the caller's status in place, and only after the test, so a refused move leaves it as it
// was. Repeating a move is refused too: a second Accept finds "accepted" and fails.
base::Status FromPending(InvitationStatus& status, const InvitationStatus& next) {
  if (status != kInvitationStatusPending) return base::Fail(ErrInvalidInvitationTransition());
  status = next;
  return base::Ok();
}

}  // namespace

base::Status Invitation::Accept() { return FromPending(status_, kInvitationStatusAccepted); }
base::Status Invitation::Revoke() { return FromPending(status_, kInvitationStatusRevoked); }
base::Status Invitation::Expire() { return FromPending(status_, kInvitationStatusExpired); }

}  // namespace tolvia::domain::entity
