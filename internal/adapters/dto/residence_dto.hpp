#pragma once
// Records of the residence controller. Every request object also carries
// "token", read only by the access wrapper.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/adapters/dto/decode.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

// CreateResidence and UpdateResidence send the same five keys.
struct CreateResidenceRequest {
  std::string house_id;
  std::string owner_name;
  std::string contact_email;
  std::string phone;
  std::int64_t monthly_fee = 0;  // cents
};

using UpdateResidenceRequest = CreateResidenceRequest;

inline void from_json(const base::Json& j, CreateResidenceRequest& r) {
  ReadField(j, "houseId", r.house_id);
  ReadField(j, "ownerName", r.owner_name);
  ReadField(j, "contactEmail", r.contact_email);
  ReadField(j, "phone", r.phone);
  ReadField(j, "monthlyFee", r.monthly_fee);
}

// The request of DeactivateResidence and DeleteResidence.
struct ResidenceHouseRequest {
  std::string house_id;
};

inline void from_json(const base::Json& j, ResidenceHouseRequest& r) {
  ReadField(j, "houseId", r.house_id);
}

struct ResidenceResponse {
  std::string house_id;
  std::string owner_name;
  std::string contact_email;  // "" when the house has none
  std::string phone;          // the digits, "" when none
  std::int64_t monthly_fee = 0;  // cents
  std::string status;
  std::string created_by;  // left out when empty
};

// The reply of CreateResidence: the keys of ResidenceResponse.
using CreateResidenceResponse = ResidenceResponse;

// The record's texts are moved into the answer.
inline base::Json ToJson(ResidenceResponse&& r) {
  base::Json j = base::Json::object();
  auto& members = j.get_ref<base::Json::object_t&>();
  members.emplace("houseId", std::move(r.house_id));
  members.emplace("ownerName", std::move(r.owner_name));
  members.emplace("contactEmail", std::move(r.contact_email));
  members.emplace("phone", std::move(r.phone));
  members.emplace("monthlyFee", r.monthly_fee);
  members.emplace("status", std::move(r.status));
  if (!r.created_by.empty()) members.emplace("createdBy", std::move(r.created_by));
  return j;
}

inline base::Json ToJson(const ResidenceResponse& r) { return ToJson(ResidenceResponse(r)); }

// The reply of UpdateResidence: the keys of ResidenceResponse without "createdBy".
struct UpdateResidenceResponse {
  std::string house_id;
  std::string owner_name;
  std::string contact_email;
  std::string phone;
  std::int64_t monthly_fee = 0;
  std::string status;
};

inline base::Json ToJson(const UpdateResidenceResponse& r) {
  return base::Json{{"houseId", r.house_id}, {"ownerName", r.owner_name}, {"contactEmail", r.contact_email},
                    {"phone", r.phone},      {"monthlyFee", r.monthly_fee}, {"status", r.status}};
}

struct ListResidencesResponse {
  std::vector<ResidenceResponse> residences;  // an empty array, never null
};

inline base::Json ToJson(ListResidencesResponse&& r) {
  base::Json list = base::Json::array();
  auto& entries = list.get_ref<base::Json::array_t&>();
  entries.reserve(r.residences.size());
  for (auto& x : r.residences) entries.push_back(ToJson(std::move(x)));
  base::Json out = base::Json::object();
  out.get_ref<base::Json::object_t&>().emplace("residences", std::move(list));
  return out;
}

inline base::Json ToJson(const ListResidencesResponse& r) { return ToJson(ListResidencesResponse(r)); }

}  // namespace tolvia::adapters::dto
