#pragma once
// Resident: a person living in a house. Created by the payment import only and
// never read back, so there is no reconstruct operation.

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/vo/phonenumber.hpp"

namespace tolvia::domain::entity {

class Resident {
 public:
  const std::string& TenantID() const { return tenant_id_; }
  // The house ID exactly as passed in (not normalised).
  const std::string& HouseID() const { return house_id_; }
  const std::string& FullName() const { return full_name_; }
  // The address as text, "" when there is none.
  const std::string& Email() const { return email_.Value(); }
  // The phone digits, "" when there is none.
  const std::string& Phone() const { return phone_.Raw(); }
  base::Time MoveInDate() const { return move_in_date_; }
  const std::optional<base::Time>& MoveOutDate() const { return move_out_date_; }
  const std::string& CreatedBy() const { return created_by_; }
  // True when no move-out time is set.
  bool IsCurrentResident() const { return !move_out_date_.has_value(); }

  // Move-in = now (UTC, whole seconds); the move-out time is removed.
  void MoveIn();
  // Move-out = now (UTC, whole seconds); a second call overwrites it.
  void MoveOut();

 private:
  friend class ResidentBuilder;
  Resident() = default;

  std::string tenant_id_;
  std::string house_id_;
  std::string full_name_;
  vo::Email email_;
  vo::PhoneNumber phone_;
  base::Time move_in_date_{};
  std::optional<base::Time> move_out_date_;
  std::string created_by_;
};

// Checks in order: "tenant id cannot be empty"; "house id cannot be empty" (not
// normalised); "full name cannot be empty"; NewEmail of a non-empty e-mail;
// NewPhoneNumber of a non-empty phone. Move-in = now in UTC, whole seconds.
base::Result<Resident> NewResident(std::string_view tenant_id, std::string_view house_id,
                                   std::string_view full_name, std::string_view email,
                                   std::string_view phone, std::string_view created_by = {});

}  // namespace tolvia::domain::entity
