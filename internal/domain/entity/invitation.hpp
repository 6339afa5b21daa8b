#pragma once
// Invitation: an invitation of an e-mail address to join a community in a role.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/vo/email.hpp"

namespace tolvia::domain::entity {

// "pending", "accepted", "expired" or "revoked", compared exactly as written.
class InvitationStatus {
 public:
  InvitationStatus() = default;
  explicit InvitationStatus(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  bool Valid() const;
  // True for "accepted", "expired" and "revoked"; false for anything else.
  bool IsTerminal() const;

  bool operator==(const InvitationStatus&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const InvitationStatus kInvitationStatusPending{"pending"};
inline const InvitationStatus kInvitationStatusAccepted{"accepted"};
inline const InvitationStatus kInvitationStatusExpired{"expired"};
inline const InvitationStatus kInvitationStatusRevoked{"revoked"};

// "invitation: invalid status transition", compared by identity.
const base::Error& ErrInvalidInvitationTransition();

class Invitation {
 public:
  const std::string& ID() const { return id_; }
  const std::string& TenantID() const { return tenant_id_; }
  // The normalised address as text.
  const std::string& Email() const { return email_.Value(); }
  const std::string& Name() const { return name_; }
  const StaffRole& Role() const { return role_; }
  const InvitationStatus& Status() const { return status_; }
  const std::string& InvitedBy() const { return invited_by_; }
  // Exactly as given to the constructor.
  base::Time ExpiresAt() const { return expires_at_; }
  base::Time CreatedAt() const { return created_at_; }

  // Each acts on "pending" only (-> "accepted"/"revoked"/"expired"); from any
  // other status ErrInvalidInvitationTransition() and no change.
  base::Status Accept();
  base::Status Revoke();
  base::Status Expire();

  // True when `now` is strictly after the expiry.
  bool IsExpired(base::Time now) const { return now > expires_at_; }

 private:
  friend class InvitationBuilder;
  Invitation() = default;

  std::string id_;
  std::string tenant_id_;
  vo::Email email_;
  std::string name_;
  StaffRole role_;
  InvitationStatus status_;
  std::string invited_by_;
  base::Time expires_at_{};
  base::Time created_at_{};
};

// Checks in order: "invitation id cannot be empty"; "tenant id cannot be empty";
// NewEmail of the e-mail; "invalid staff role"; "invitedBy cannot be empty";
// a zero expiry: "invitation expiresAt cannot be zero". Status "pending";
// created at = now in UTC, whole seconds. The name may be empty.
base::Result<Invitation> NewInvitation(std::string_view id, std::string_view tenant_id,
                                       std::string_view email, std::string_view name,
                                       const StaffRole& role, std::string_view invited_by,
                                       base::Time expires_at);

// Rebuilt from stored fields, no checks.
Invitation ReconstructInvitation(std::string id, std::string tenant_id, vo::Email email,
                                 std::string name, StaffRole role, InvitationStatus status,
                                 std::string invited_by, base::Time expires_at,
                                 base::Time created_at);

}  // namespace tolvia::domain::entity
