/*
 * Builds staff memberships and changes their role, status and client version data. New and stored
 * memberships both pass through StaffBuilder, but only NewStaff validates its input; the
 * Reconstruct functions take what they are given. After construction ChangeRole is the one mutator
 * that can fail, while the others overwrite their fields unconditionally.
 */
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

// An exact match: "Admin" and the empty default value are both invalid.
bool StaffRole::Valid() const { return value_ == "admin" || value_ == "treasurer"; }
bool StaffStatus::Valid() const { return value_ == "active" || value_ == "inactive"; }

// A friend of Staff and the single place where its private fields are filled at creation, so a new
// field has to be added here too.
class StaffBuilder {
 public:
  static Staff Make(std::string tenant_id, std::string name, vo::Email email, StaffRole role,
                    StaffStatus status, std::string app_version, std::string os,
                    base::Time last_seen) {
    Staff s;
    s.tenant_id_ = std::move(tenant_id);
    s.name_ = std::move(name);
    s.email_ = std::move(email);
    s.role_ = std::move(role);
    s.status_ = std::move(status);
    s.app_version_ = std::move(app_version);
    s.os_ = std::move(os);
    s.last_seen_ = last_seen;
    return s;
  }
};

base::Result<Staff> NewStaff(std::string_view tenant_id, std::string_view name,
                             std::string_view email, const StaffRole& role) {
  if (tenant_id.empty()) return base::Fail("tenant id cannot be empty");
  if (name.empty()) return base::Fail("staff name cannot be empty");
  TOLVIA_TRY(vo::CheckTextSize("Nombre", name, vo::kShortTextKB));
  // The e-mail is required, so an empty one goes to NewEmail and fails there. It is parsed before
  // the role is looked at, and its error wins when both are bad.
  TOLVIA_TRY_ASSIGN(auto address, vo::NewEmail(email));
  if (!role.Valid()) return base::Fail("invalid staff role");
  // The empty strings and zero time mean that no version has been recorded yet.
  return StaffBuilder::Make(std::string(tenant_id), std::string(name), std::move(address), role,
                            kStaffStatusActive, "", "", base::Time{});
}

// An unknown stored role survives loading; a caller that depends on the role has to test Valid
// itself.
Staff ReconstructStaff(std::string tenant_id, std::string name, vo::Email email, StaffRole role,
                       StaffStatus status) {
  return StaffBuilder::Make(std::move(tenant_id), std::move(name), std::move(email),
                            std::move(role), std::move(status), "", "", base::Time{});
}

Staff ReconstructStaffWithVersion(std::string tenant_id, std::string name, vo::Email email,
                                  StaffRole role, StaffStatus status, std::string app_version,
                                  std::string os, base::Time last_seen) {
  return StaffBuilder::Make(std::move(tenant_id), std::move(name), std::move(email),
                            std::move(role), std::move(status), std::move(app_version),
                            std::move(os), last_seen);
}

base::Status Staff::ChangeRole(const StaffRole& role) {
  // Checked before the assignment, so a refused role leaves the old one in place.
  if (!role.Valid()) return base::Fail("invalid staff role");
  role_ = role;
  return base::Ok();
}

void Staff::Activate() { status_ = kStaffStatusActive; }
void Staff::Deactivate() { status_ = kStaffStatusInactive; }

// Replaces all three values together; passing empty strings and a zero time clears the record.
void Staff::SetAppVersion(std::string app_version, std::string os, base::Time last_seen) {
  app_version_ = std::move(app_version);
  os_ = std::move(os);
  last_seen_ = last_seen;
}

}  // namespace tolvia::domain::entity
