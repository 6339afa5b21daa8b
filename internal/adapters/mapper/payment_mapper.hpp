#pragma once
// Payments between the interface's records and the use cases.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/adapters/dto/payment_dto.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/base/time_day.hpp"
#include "internal/domain/entity/payment.hpp"

namespace tolvia::adapters::mapper {

// A non-empty date must be a real "YYYY-MM-DD" day ("invalid dateLogged: " and
// the parser's message, wrapping it) and becomes midnight UTC of that day; an
// empty one leaves the zero time.
inline base::Result<application::payment::RegisterPaymentInput> ToRegisterPaymentInput(
    const std::string& house_id, std::int64_t amount_cents, const std::string& month_paid,
    const std::string& date_logged, const std::string& description, const std::string& tenant_id,
    const std::string& created_by) {
  application::payment::RegisterPaymentInput in;
  in.tenant_id = tenant_id;
  in.house_id = house_id;
  in.amount = amount_cents;
  in.month_paid = month_paid;
  in.created_by = created_by;
  in.description = description;
  if (!date_logged.empty()) {
    auto day = base::ParseDate(date_logged);
    if (!day) return base::Fail(base::WrapAs(day.error(), base::Invalid("dateLogged"), "invalid dateLogged"));
    in.date_logged = *day;
  }
  return in;
}

// The payment's date as the community reads it: a day someone entered (stored as
// midnight UTC) is that day; a moment (a payment stamped when it was registered,
// as bulk, month-range and condoned payments are) is the day it was in `zone`,
// the community's, so an evening payment in Panama is not dated tomorrow.
inline dto::PaymentResponse ToPaymentResponse(const domain::entity::Payment& p, base::Zone zone) {
  return dto::PaymentResponse{p.PaymentID(),
                              p.HouseID(),
                              p.Amount().Cents(),
                              p.MonthPaid(),
                              p.Status().String(),
                              base::FormatDate(p.DateLogged(), base::ReadingZone(p.DateLogged(), zone)),
                              p.BatchID(),
                              p.CreatedBy(),
                              p.Description()};
}

inline dto::RegisterPaymentResponse ToRegisterPaymentResponse(const domain::entity::Payment& p, base::Zone zone) {
  return ToPaymentResponse(p, zone);
}

// The house ID as the request gave it and the payments in the same order.
inline dto::PaymentHistoryResponse ToPaymentHistoryResponse(const std::string& house_id,
                                                            const std::vector<domain::entity::Payment>& payments,
                                                            base::Zone zone) {
  dto::PaymentHistoryResponse out;
  out.house_id = house_id;
  out.payments.reserve(payments.size());
  for (const auto& p : payments) out.payments.push_back(ToPaymentResponse(p, zone));
  return out;
}

inline dto::AnnualOverviewResponse ToAnnualOverviewResponse(
    const application::payment::AnnualOverviewOutput& o) {
  dto::AnnualOverviewResponse out;
  out.year = o.year;
  out.total_residences = o.total_residences;
  out.fully_paid_count = o.fully_paid_count;
  out.collection_rate = o.collection_rate;
  for (const auto& r : o.residences) {
    out.residences.push_back(dto::ResidenceAnnualStatusResponse{r.house_id, r.owner_name, r.monthly_fee_cents,
                                                                r.paid_months, r.total_paid, r.total_months,
                                                                r.is_delinquent});
  }
  for (const auto& m : o.monthly_delinquency) {
    out.monthly_delinquency.push_back(dto::MonthlyDelinquencyResponse{
        m.month, m.delinquent_count, m.paid_count, m.total_residences, m.collection_rate});
  }
  return out;
}

}  // namespace tolvia::adapters::mapper
