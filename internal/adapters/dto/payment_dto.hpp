/*
 * Carries payment data between JSON and plain records for registering, settling, reverting,
 * listing history and the annual overview. A request is filled by its from_json, where each
 * ReadField call both reads a key and, while RequestKeysOf runs, lists it; reads must therefore
 * not depend on a value read earlier. Responses arrive complete and ToJson only lays them out,
 * with larger answers built from the overloads for their rows. Month and date forms are not tested
 * here, and no count or rate is recalculated.
 */
#pragma once
// Records of the payment controller: what the interface sends (each request
// object also carries "token", read only by the access wrapper) and what it
// receives. Keys are lower camel case; amounts are cents; optional texts are
// left out when empty.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/adapters/dto/decode.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

// ---- Single registration ----------------------------------------------------

struct RegisterPaymentRequest {
  std::string house_id;
  std::int64_t amount_cents = 0;
  std::string month_paid;   // "YYYY-MM"
  std::string date_logged;  // optional "YYYY-MM-DD"
  std::string description;  // optional
  std::string submission_key;  // optional: the form's submission key
};

inline void from_json(const base::Json& j, RegisterPaymentRequest& r) {
  ReadField(j, "houseId", r.house_id);
  // The amount must be a JSON whole number: 1500 is taken, while 12.5 and the text "1500" are
  // refused. A missing key leaves 0, which looks the same as a 0 that was sent.
  ReadField(j, "amountCents", r.amount_cents);
  ReadField(j, "monthPaid", r.month_paid);
  ReadField(j, "dateLogged", r.date_logged);
  ReadField(j, "description", r.description);
  ReadField(j, "submissionKey", r.submission_key);
}

// One payment as the interface sees it.
struct PaymentResponse {
  std::string payment_id;
  std::string house_id;
  std::int64_t amount_cents = 0;
  std::string month_paid;
  std::string status;
  std::string date_logged;  // "YYYY-MM-DD"
  std::string batch_id;     // left out when empty
  std::string created_by;   // left out when empty
  std::string description;  // left out when empty
};

// The reply of RegisterPayment and SettleMonth: the keys of PaymentResponse.
using RegisterPaymentResponse = PaymentResponse;

inline base::Json ToJson(const PaymentResponse& r) {
  // These six keys are present in each payment, even with an empty text; the three below appear
  // only when they have content.
  base::Json j{{"paymentId", r.payment_id}, {"houseId", r.house_id},   {"amountCents", r.amount_cents},
               {"monthPaid", r.month_paid}, {"status", r.status},      {"dateLogged", r.date_logged}};
  if (!r.batch_id.empty()) j["batchId"] = r.batch_id;
  if (!r.created_by.empty()) j["createdBy"] = r.created_by;
  if (!r.description.empty()) j["description"] = r.description;
  return j;
}

// ---- Settlement and revert ----------------------------------------------------

struct SettlePaymentRequest {
  // There is no amount in this request: the house and the month are all that point to what is
  // being settled.
  std::string house_id;
  std::string month_paid;
  std::string description;  // the reason
};

inline void from_json(const base::Json& j, SettlePaymentRequest& r) {
  ReadField(j, "houseId", r.house_id);
  ReadField(j, "monthPaid", r.month_paid);
  ReadField(j, "description", r.description);
}

struct RevertPaymentToPendingRequest {
  std::string payment_id;
};

inline void from_json(const base::Json& j, RevertPaymentToPendingRequest& r) {
  ReadField(j, "paymentId", r.payment_id);
}

struct RevertPaymentToPendingResponse {
  std::string payment_id;  // as received
  std::string status;      // "pending"
};

inline base::Json ToJson(const RevertPaymentToPendingResponse& r) {
  return base::Json{{"paymentId", r.payment_id}, {"status", r.status}};
}

// ---- History ------------------------------------------------------------------

struct PaymentHistoryRequest {
  std::string house_id;
};

inline void from_json(const base::Json& j, PaymentHistoryRequest& r) {
  ReadField(j, "houseId", r.house_id);
}

struct PaymentHistoryResponse {
  std::string house_id;  // as received in the request
  std::vector<PaymentResponse> payments;  // an empty array, never null
};

inline base::Json ToJson(const PaymentHistoryResponse& r) {
  base::Json list = base::Json::array();
  // Entries may differ in their keys, since the optional ones are decided payment by payment.
  for (const auto& p : r.payments) list.push_back(ToJson(p));
  return base::Json{{"houseId", r.house_id}, {"payments", std::move(list)}};
}

// ---- Annual overview ----------------------------------------------------------

struct AnnualOverviewRequest {
  int year = 0;  // 0 when missing
};

// A year too large for int is refused, not wrapped: 3000000000 exceeds 2147483647 and fails as
// "whole number in range".
inline void from_json(const base::Json& j, AnnualOverviewRequest& r) { ReadField(j, "year", r.year); }

struct ResidenceAnnualStatusResponse {
  std::string house_id;
  std::string owner_name;
  std::int64_t monthly_fee_cents = 0;
  // Holds the months themselves; total_paid is a separate number that nothing here compares with
  // the length of this list.
  std::vector<std::string> paid_months;
  int total_paid = 0;
  int total_months = 0;
  bool is_delinquent = false;
};

struct MonthlyDelinquencyResponse {
  std::string month;
  int delinquent_count = 0;
  int paid_count = 0;
  int total_residences = 0;
  // Written exactly as given, with no rounding or scaling. A NaN or infinity would come out as
  // null in the JSON text, so a rate over zero residences has to be settled before it gets here.
  double collection_rate = 0;
};

struct AnnualOverviewResponse {
  int year = 0;
  std::vector<ResidenceAnnualStatusResponse> residences;
  std::vector<MonthlyDelinquencyResponse> monthly_delinquency;
  int total_residences = 0;
  int fully_paid_count = 0;
  double collection_rate = 0;
};

inline base::Json ToJson(const ResidenceAnnualStatusResponse& r) {
  // A house with no paid months still gets "paidMonths" as [], so the interface can loop over it
  // without a null check.
  base::Json months = base::Json::array();
  for (const auto& m : r.paid_months) months.push_back(m);
  return base::Json{{"houseId", r.house_id},       {"ownerName", r.owner_name},
                    {"monthlyFeeCents", r.monthly_fee_cents}, {"paidMonths", std::move(months)},
                    {"totalPaid", r.total_paid},   {"totalMonths", r.total_months},
                    {"isDelinquent", r.is_delinquent}};
}

inline base::Json ToJson(const MonthlyDelinquencyResponse& r) {
  return base::Json{{"month", r.month},
                    {"delinquentCount", r.delinquent_count},
                    {"paidCount", r.paid_count},
                    {"totalResidences", r.total_residences},
                    {"collectionRate", r.collection_rate}};
}

// Both row overloads have to be declared above this function, because its calls are resolved
// against the declarations already seen. The totals come from the record and are not counted from
// the arrays, so changing a list means updating them too.
inline base::Json ToJson(const AnnualOverviewResponse& r) {
  base::Json residences = base::Json::array();
  for (const auto& x : r.residences) residences.push_back(ToJson(x));
  base::Json months = base::Json::array();
  for (const auto& x : r.monthly_delinquency) months.push_back(ToJson(x));
  // The finished arrays are moved in, which avoids a second copy of what can be one object per
  // residence.
  return base::Json{{"year", r.year},
                    {"residences", std::move(residences)},
                    {"monthlyDelinquency", std::move(months)},
                    {"totalResidences", r.total_residences},
                    {"fullyPaidCount", r.fully_paid_count},
                    {"collectionRate", r.collection_rate}};
}

}  // namespace tolvia::adapters::dto
