#pragma once
// Charges between the interface's records and the use cases.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/adapters/dto/charge_dto.hpp"
#include "internal/application/charge/charge.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"

namespace tolvia::adapters::mapper {

// A non-empty date must be a real "YYYY-MM-DD" day ("invalid dateLogged: " and
// the parser's message) and becomes midnight UTC; an empty one leaves zero.
inline base::Result<application::charge::RegisterChargeInput> ToRegisterChargeInput(
    const std::string& house_id, std::int64_t amount_cents, const std::string& charge_concept, const std::string& date_logged,
    const std::string& tenant_id, const std::string& created_by) {
  application::charge::RegisterChargeInput in;
  in.tenant_id = tenant_id;
  in.house_id = house_id;
  in.amount = amount_cents;
  in.charge_concept = charge_concept;
  in.created_by = created_by;
  if (!date_logged.empty()) {
    auto day = base::ParseDate(date_logged);
    if (!day) return base::Fail(base::WrapAs(day.error(), base::Invalid("dateLogged"), "invalid dateLogged"));
    in.date_logged = *day;
  }
  return in;
}

inline dto::ChargeResponse ToChargeResponse(const domain::entity::Charge& c) {
  return dto::ChargeResponse{c.ChargeID(), c.HouseID(),          c.Amount().Cents(), c.Concept(),
                             base::FormatDate(c.DateLogged()), c.Status().String(), c.CreatedBy()};
}

inline dto::ListChargesResponse ToListChargesResponse(const std::string& house_id,
                                                      const std::vector<domain::entity::Charge>& charges) {
  dto::ListChargesResponse out;
  out.house_id = house_id;
  for (const auto& c : charges) out.charges.push_back(ToChargeResponse(c));
  return out;
}

}  // namespace tolvia::adapters::mapper
