/*
 * Carries bulk and month-range payment requests into the use cases' inputs and a batch's result
 * back into a response. The community and the creator come as separate arguments, not from the
 * request record, and are stamped on what is built. Nothing is validated here, and no call can
 * report a failure.
 */
#pragma once
// Bulk and month-range payments between the interface's records and the use
// cases.

#include <string>
#include <vector>

#include "internal/adapters/dto/bulk_payment_dto.hpp"
#include "internal/application/payment/batch_result.hpp"
#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/extraordinary_payments.hpp"
#include "internal/base/error.hpp"

namespace tolvia::adapters::mapper {

inline std::vector<application::payment::BulkPaymentInput> ToBulkPaymentInputs(const dto::BulkPaymentRequest& r,
                                                                               const std::string& tenant_id,
                                                                               const std::string& created_by) {
  std::vector<application::payment::BulkPaymentInput> out;
  out.reserve(r.payments.size());
  for (const auto& p : r.payments) {
    // One input for each payment, in the request's order, with nothing merged: the same house and
    // month sent twice gives two inputs.
    out.push_back(application::payment::BulkPaymentInput{tenant_id, p.house_id, p.amount_cents, p.month_paid, created_by});
  }
  return out;
}

// Every house with a fee of 0: the use case reads the fee from the residence.
inline application::payment::ExtraordinaryPaymentInput ToExtraordinaryPaymentInput(
    const dto::ExtraordinaryPaymentRequest& r, const std::string& tenant_id, const std::string& created_by) {
  application::payment::ExtraordinaryPaymentInput in;
  in.tenant_id = tenant_id;
  for (const auto& house : r.residences) in.residences.push_back({house, 0});
  // The two ends of the range are passed on as given; they are neither compared nor expanded into
  // months here.
  in.from_month = r.from_month;
  in.to_month = r.to_month;
  in.created_by = created_by;
  return in;
}

inline dto::BulkPaymentResponse ToBulkPaymentResponse(const application::payment::BatchResult& b) {
  // The counters are copied, not recounted from the items, so they agree with the items only as
  // far as the batch result does.
  dto::BulkPaymentResponse out;
  out.total = b.total;
  out.succeeded = b.succeeded;
  out.failed = b.failed;
  out.skipped = b.skipped;
  for (const auto& s : b.skip_reasons) out.skip_reasons.push_back({s.index, s.reason});
  for (const auto& i : b.items) {
    // The error text decides: an item without one gets an empty code, whatever i.code holds. Both
    // branches are made std::string so that the conditional has a single type.
    const std::string code = i.error.empty() ? std::string() : std::string(base::CodeName(i.code));
    out.items.push_back({i.index, i.error, code, i.house_id, i.resident_name, i.phone, i.email, i.details});
  }
  out.created_by = b.created_by;
  return out;
}

}  // namespace tolvia::adapters::mapper
