#pragma once
// Records of the payment controller's bulk and month-range methods and of the
// bulk registration's events ("payment:progress", "payment:completed").

#include <cstdint>
#include <string>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/application/payment/batch_events.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct BulkPaymentItem {
  std::string house_id;
  std::int64_t amount_cents = 0;
  std::string month_paid;
};

inline void from_json(const base::Json& j, BulkPaymentItem& r) {
  if (!j.is_object()) throw controller::DecodeError("cannot decode payment item: expected an object");
  controller::ReadField(j, "houseId", r.house_id);
  controller::ReadField(j, "amountCents", r.amount_cents);
  controller::ReadField(j, "monthPaid", r.month_paid);
}

// A missing or null "payments" is an empty list.
struct BulkPaymentRequest {
  std::vector<BulkPaymentItem> payments;
};

inline void from_json(const base::Json& j, BulkPaymentRequest& r) { controller::ReadField(j, "payments", r.payments); }

struct ExtraordinaryPaymentRequest {
  std::vector<std::string> residences;
  std::string from_month;
  std::string to_month;
};

inline void from_json(const base::Json& j, ExtraordinaryPaymentRequest& r) {
  controller::ReadField(j, "residences", r.residences);
  controller::ReadField(j, "fromMonth", r.from_month);
  controller::ReadField(j, "toMonth", r.to_month);
}

struct SkipReasonResponse {
  int index = 0;
  std::string reason;
};

// A failed item; `code` is the kind of its failure by its stable name
// ("not_found", "validation", ...), as a refused call's code crosses the bridge.
struct BatchItemResultResponse {
  int index = 0;
  std::string error, code, house_id, resident_name, phone, email, details;  // each left out when empty
};

// The reply of the synchronous bulk path and of the month-range call.
struct BulkPaymentResponse {
  int total = 0;
  int succeeded = 0;
  int failed = 0;
  int skipped = 0;                           // left out when 0
  std::vector<SkipReasonResponse> skip_reasons;  // left out when empty
  std::vector<BatchItemResultResponse> items;    // an empty list, never null
  std::string created_by;                    // left out when empty
};

inline base::Json ToJson(const BulkPaymentResponse& r) {
  base::Json items = base::Json::array();
  for (const auto& i : r.items) {
    base::Json item{{"index", i.index}};
    const std::pair<const char*, const std::string*> texts[] = {
        {"error", &i.error}, {"code", &i.code},   {"houseId", &i.house_id}, {"residentName", &i.resident_name},
        {"phone", &i.phone}, {"email", &i.email}, {"details", &i.details}};
    for (const auto& [key, value] : texts) {
      if (!value->empty()) item[key] = *value;
    }
    items.push_back(std::move(item));
  }
  base::Json j{{"total", r.total}, {"succeeded", r.succeeded}, {"failed", r.failed}};
  if (r.skipped != 0) j["skipped"] = r.skipped;
  if (!r.skip_reasons.empty()) {
    base::Json reasons = base::Json::array();
    for (const auto& s : r.skip_reasons) reasons.push_back(base::Json{{"index", s.index}, {"reason", s.reason}});
    j["skipReasons"] = std::move(reasons);
  }
  j["items"] = std::move(items);
  if (!r.created_by.empty()) j["createdBy"] = r.created_by;
  return j;
}

// The reply of a background run: {"batchId": ...}.
inline base::Json BatchIDResponse(const std::string& batch_id) { return base::Json{{"batchId", batch_id}}; }

// One item step of a background batch ("payment:progress", "settle:progress"),
// and its tally ("payment:completed", "settle:completed").
inline base::Json ToJson(const application::payment::BatchProgressEvent& e) {
  base::Json j{{"batchId", e.batch_id}, {"residenceId", e.residence_id}, {"monthPaid", e.month_paid},
               {"status", e.status}};
  if (!e.error.empty()) j["error"] = e.error;
  j["completed"] = e.completed;
  j["total"] = e.total;
  return j;
}

inline base::Json ToJson(const application::payment::BatchCompletedEvent& e) {
  base::Json j{{"batchId", e.batch_id}, {"succeeded", e.succeeded}, {"failed", e.failed}, {"skipped", e.skipped}};
  if (!e.errors.empty()) j["errors"] = e.errors;
  return j;
}

}  // namespace tolvia::adapters::dto
