#pragma once
// Staff: a membership, one user (e-mail address) in one community with a role.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/email.hpp"

namespace tolvia::domain::entity {

// "admin" or "treasurer", compared exactly as written.
class StaffRole {
 public:
  StaffRole() = default;
  explicit StaffRole(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  bool Valid() const;

  bool operator==(const StaffRole&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const StaffRole kStaffRoleAdmin{"admin"};
inline const StaffRole kStaffRoleTreasurer{"treasurer"};

// "active" or "inactive", compared exactly as written.
class StaffStatus {
 public:
  StaffStatus() = default;
  explicit StaffStatus(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  bool Valid() const;

  bool operator==(const StaffStatus&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const StaffStatus kStaffStatusActive{"active"};
inline const StaffStatus kStaffStatusInactive{"inactive"};

class Staff {
 public:
  const std::string& TenantID() const { return tenant_id_; }
  const std::string& Name() const { return name_; }
  // The normalised address as text.
  const std::string& Email() const { return email_.Value(); }
  const StaffRole& Role() const { return role_; }
  const StaffStatus& Status() const { return status_; }
  const std::string& AppVersion() const { return app_version_; }
  const std::string& OS() const { return os_; }
  // Zero time when never recorded.
  base::Time LastSeen() const { return last_seen_; }

  // A role other than "admin"/"treasurer": "invalid staff role", no change.
  base::Status ChangeRole(const StaffRole& role);
  void Activate();
  void Deactivate();
  // Sets the three version fields, no checks.
  void SetAppVersion(std::string app_version, std::string os, base::Time last_seen);

 private:
  friend class StaffBuilder;
  Staff() = default;

  std::string tenant_id_;
  std::string name_;
  vo::Email email_;
  StaffRole role_;
  StaffStatus status_;
  std::string app_version_;
  std::string os_;
  base::Time last_seen_{};
};

// Checks in order: "tenant id cannot be empty"; "staff name cannot be empty";
// NewEmail of the e-mail; a role other than "admin"/"treasurer": "invalid staff
// role". Status "active", no version data.
base::Result<Staff> NewStaff(std::string_view tenant_id, std::string_view name,
                             std::string_view email, const StaffRole& role);

// Rebuilt from stored fields, no checks; without / with the version data.
Staff ReconstructStaff(std::string tenant_id, std::string name, vo::Email email, StaffRole role,
                       StaffStatus status);
Staff ReconstructStaffWithVersion(std::string tenant_id, std::string name, vo::Email email,
                                  StaffRole role, StaffStatus status, std::string app_version,
                                  std::string os, base::Time last_seen);

}  // namespace tolvia::domain::entity
