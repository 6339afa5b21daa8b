/*
 * Translates between the JSON of the charge calls and plain C++ records. Requests are filled by
 * from_json, which the JSON library finds through the record's namespace, so each overload has to
 * stay beside its struct. Replies go the other way through ToJson, and the list reply reuses the
 * single-charge form for its elements. The key strings are the contract with the interface; member
 * names can change freely.
 */
#pragma once
// Records of the charge controller.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct RegisterChargeRequest {
  std::string house_id;
  // Whole cents, so 50.00 is sent as 5000 and no rounding takes place.
  std::int64_t amount_cents = 0;
  std::string charge_concept;
  std::string date_logged;  // optional "YYYY-MM-DD"
  std::string submission_key;  // optional: the form's submission key
};

inline void from_json(const base::Json& j, RegisterChargeRequest& r) {
  controller::ReadField(j, "houseId", r.house_id);
  controller::ReadField(j, "amountCents", r.amount_cents);
  // The key and the member differ because concept is a reserved word in C++20.
  controller::ReadField(j, "concept", r.charge_concept);
  controller::ReadField(j, "dateLogged", r.date_logged);
  controller::ReadField(j, "submissionKey", r.submission_key);
}

struct ChargeResponse {
  std::string charge_id;
  std::string house_id;
  std::int64_t amount_cents = 0;
  std::string charge_concept;
  std::string date_logged;  // "YYYY-MM-DD"
  std::string status;
  std::string created_by;  // left out when empty
};

inline base::Json ToJson(const ChargeResponse& r) {
  base::Json j{{"chargeId", r.charge_id}, {"houseId", r.house_id},       {"amountCents", r.amount_cents},
               {"concept", r.charge_concept},    {"dateLogged", r.date_logged}, {"status", r.status}};
  if (!r.created_by.empty()) j["createdBy"] = r.created_by;
  return j;
}

struct RevertChargeRequest {
  std::string charge_id;
};

inline void from_json(const base::Json& j, RevertChargeRequest& r) { controller::ReadField(j, "chargeId", r.charge_id); }

struct RevertChargeResponse {
  std::string charge_id;
  std::string status;
};

inline base::Json ToJson(const RevertChargeResponse& r) {
  return base::Json{{"chargeId", r.charge_id}, {"status", r.status}};
}

struct ListChargesRequest {
  std::string house_id;
};

inline void from_json(const base::Json& j, ListChargesRequest& r) { controller::ReadField(j, "houseId", r.house_id); }

struct ListChargesResponse {
  std::string house_id;
  std::vector<ChargeResponse> charges;  // an empty list, never null
};

inline base::Json ToJson(const ListChargesResponse& r) {
  // Made an array explicitly: a default Json is null, and with no charges the loop would leave it
  // so.
  base::Json list = base::Json::array();
  for (const auto& c : r.charges) list.push_back(ToJson(c));
  return base::Json{{"houseId", r.house_id}, {"charges", std::move(list)}};
}

}  // namespace tolvia::adapters::dto
