/*
 * Creates residences, rebuilds them from stored fields and changes their owner, fee and status.
 * Creation and updates check their input and stop at the first failure, while rebuilding copies
 * the fields unchecked. The house ID normalisation here also serves payments and identifiers, so a
 * change to it affects them too.
 */
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

// Compares plain ASCII ranges, so the result does not depend on the locale and the bytes of
// accented UTF-8 letters are dropped: "Ñ-5" becomes "5". Case is kept, so "a-1" and "A1" stay
// different IDs.
std::string NormalizeHouseID(std::string_view house_id) {
  std::string out;
  out.reserve(house_id.size());
  for (char c : house_id) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    }
  }
  return out;
}

bool ResidenceStatus::Valid() const { return value_ == "active" || value_ == "inactive"; }

// The one place that fills in a residence field by field; it checks nothing.
class ResidenceBuilder {
 public:
  static Residence Make(std::string tenant_id, std::string house_id, std::string owner_name,
                        vo::Email contact_email, vo::PhoneNumber phone, vo::Money monthly_fee,
                        ResidenceStatus status, std::string created_by) {
    Residence r;
    r.tenant_id_ = std::move(tenant_id);
    r.house_id_ = std::move(house_id);
    r.owner_name_ = std::move(owner_name);
    r.contact_email_ = std::move(contact_email);
    r.phone_ = std::move(phone);
    r.monthly_fee_ = monthly_fee;
    r.status_ = std::move(status);
    r.created_by_ = std::move(created_by);
    return r;
  }
};

base::Result<Residence> NewResidence(std::string_view tenant_id, std::string_view house_id,
                                     std::string_view owner_name, std::string_view contact_email,
                                     vo::Money monthly_fee, std::string_view phone,
                                     std::string_view created_by) {
  if (tenant_id.empty()) return base::Fail(base::Invalid("tenantId"), "tenant id cannot be empty");
  std::string house = NormalizeHouseID(house_id);
  if (house.empty()) return base::Fail(base::Invalid("houseId"), "house id cannot be empty");
  if (owner_name.empty()) return base::Fail(base::Invalid("ownerName"), "owner name cannot be empty");
  TOLVIA_TRY(vo::CheckTextSize("Propietario", owner_name, vo::kShortTextKB));
  // Email and phone are optional here: an empty argument skips its check and leaves the
  // default-constructed value.
  vo::Email email;
  if (!contact_email.empty()) {
    TOLVIA_TRY_ASSIGN(auto e, vo::NewEmail(contact_email));
    email = std::move(e);
  }
  vo::PhoneNumber phone_number;
  if (!phone.empty()) {
    TOLVIA_TRY_ASSIGN(auto p, vo::NewPhoneNumber(phone));
    phone_number = std::move(p);
  }
  // Refuses amounts below zero, so a fee of 0 is accepted, unlike the amount of a new payment.
  if (monthly_fee.IsNegative()) return base::Fail(base::Invalid("monthlyFee"), "monthly fee cannot be negative");
  TOLVIA_TRY(vo::CheckAmountLimit(monthly_fee));
  return ResidenceBuilder::Make(std::string(tenant_id), std::move(house), std::string(owner_name),
                                std::move(email), std::move(phone_number), monthly_fee,
                                kResidenceStatusActive, std::string(created_by));
}

Residence ReconstructResidence(std::string tenant_id, std::string house_id, std::string owner_name,
                               vo::Email contact_email, vo::PhoneNumber phone,
                               vo::Money monthly_fee, ResidenceStatus status,
                               std::string created_by) {
  return ResidenceBuilder::Make(std::move(tenant_id), std::move(house_id), std::move(owner_name),
                                std::move(contact_email), std::move(phone), monthly_fee,
                                std::move(status), std::move(created_by));
}

base::Status Residence::UpdateOwner(std::string_view owner_name, std::string_view contact_email,
                                    std::string_view phone) {
  if (owner_name.empty()) return base::Fail(base::Invalid("ownerName"), "owner name cannot be empty");
  TOLVIA_TRY(vo::CheckTextSize("Propietario", owner_name, vo::kShortTextKB));
  // Unlike in NewResidence, an empty address is not skipped but goes to NewEmail, and an error
  // there ends the update.
  TOLVIA_TRY_ASSIGN(auto email, vo::NewEmail(contact_email));
  // An empty phone replaces the old number with a default-constructed one instead of keeping it.
  vo::PhoneNumber phone_number;
  if (!phone.empty()) {
    TOLVIA_TRY_ASSIGN(auto p, vo::NewPhoneNumber(phone));
    phone_number = std::move(p);
  }
  // Assignment starts after the last check, so a failed update leaves the owner, email and phone
  // as they were.
  owner_name_ = std::string(owner_name);
  contact_email_ = std::move(email);
  phone_ = std::move(phone_number);
  return base::Ok();
}

base::Status Residence::UpdateMonthlyFee(vo::Money fee) {
  if (fee.IsNegative()) return base::Fail(base::Invalid("monthlyFee"), "monthly fee cannot be negative");
  TOLVIA_TRY(vo::CheckAmountLimit(fee));
  // Reached after both checks, so a refused fee keeps the old one.
  monthly_fee_ = fee;
  return base::Ok();
}

// Ignores the current status, so a second call changes nothing.
void Residence::Deactivate() { status_ = kResidenceStatusInactive; }

}  // namespace tolvia::domain::entity
