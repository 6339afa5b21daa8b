#pragma once
// Residence: one house of a community with its owner, contact data and monthly
// fee; and NormalizeHouseID, the one normalisation of house IDs.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/domain/vo/phonenumber.hpp"

namespace tolvia::domain::entity {

// The text with every character outside A-Z, a-z and 0-9 removed; letter case
// is kept ("A-12 " -> "A12", "casa #5" -> "casa5").
std::string NormalizeHouseID(std::string_view house_id);

// "active" or "inactive", compared exactly as written.
class ResidenceStatus {
 public:
  ResidenceStatus() = default;
  explicit ResidenceStatus(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  bool Valid() const;

  bool operator==(const ResidenceStatus&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const ResidenceStatus kResidenceStatusActive{"active"};
inline const ResidenceStatus kResidenceStatusInactive{"inactive"};

class Residence {
 public:
  // The house ID (normalised when made by NewResidence).
  const std::string& ResidenceID() const { return house_id_; }
  const std::string& TenantID() const { return tenant_id_; }
  const std::string& OwnerName() const { return owner_name_; }
  // The address as text, "" when there is none.
  const std::string& ContactEmail() const { return contact_email_.Value(); }
  // The phone digits as text, "" when there is none.
  const std::string& Phone() const { return phone_.Raw(); }
  vo::Money MonthlyFee() const { return monthly_fee_; }
  const ResidenceStatus& Status() const { return status_; }
  const std::string& CreatedBy() const { return created_by_; }

  // Checks in order, changing nothing unless all pass: "owner name cannot be
  // empty"; NewEmail of the e-mail (always required here); NewPhoneNumber of a
  // non-empty phone. An empty phone clears the stored one.
  base::Status UpdateOwner(std::string_view owner_name, std::string_view contact_email,
                           std::string_view phone);
  // A negative fee: "monthly fee cannot be negative"; 0 is allowed.
  base::Status UpdateMonthlyFee(vo::Money fee);
  // Status becomes "inactive" (there is no way back).
  void Deactivate();

 private:
  friend class ResidenceBuilder;
  Residence() = default;

  std::string tenant_id_;
  std::string house_id_;
  std::string owner_name_;
  vo::Email contact_email_;
  vo::PhoneNumber phone_;
  vo::Money monthly_fee_;
  ResidenceStatus status_;
  std::string created_by_;
};

// Checks in order (the phone, sixth argument, before the fee, fifth):
// "tenant id cannot be empty"; normalised house ID empty: "house id cannot be
// empty"; owner name empty (not trimmed): "owner name cannot be empty";
// NewEmail of a non-empty e-mail; NewPhoneNumber of a non-empty phone; a negative
// fee: "monthly fee cannot be negative". Status "active".
base::Result<Residence> NewResidence(std::string_view tenant_id, std::string_view house_id,
                                     std::string_view owner_name, std::string_view contact_email,
                                     vo::Money monthly_fee, std::string_view phone,
                                     std::string_view created_by = {});

// Rebuilt from stored fields, no checks.
Residence ReconstructResidence(std::string tenant_id, std::string house_id, std::string owner_name,
                               vo::Email contact_email, vo::PhoneNumber phone,
                               vo::Money monthly_fee, ResidenceStatus status,
                               std::string created_by);

}  // namespace tolvia::domain::entity
