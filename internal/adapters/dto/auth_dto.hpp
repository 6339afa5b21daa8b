#pragma once
// Records of the sign-in controller (JSON keys exactly as the interface reads them).

#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct LoginResponse {
  std::string access_token;
  std::string id_token;
  std::int32_t expires_in = 0;
  std::string challenge;  // left out when empty
  std::string session;    // left out when empty
};

inline base::Json ToJson(const LoginResponse& r) {
  base::Json out{{"accessToken", r.access_token}, {"idToken", r.id_token}, {"expiresIn", r.expires_in}};
  if (!r.challenge.empty()) out["challenge"] = r.challenge;
  if (!r.session.empty()) out["session"] = r.session;
  return out;
}

// One membership of a person; every key always present.
struct CommunityResponse {
  std::string tenant_id;
  std::string tenant_name;
  std::string role;
  std::string status;
  bool is_active = false;
};

inline base::Json ToJson(const CommunityResponse& r) {
  return base::Json{{"tenantId", r.tenant_id},
                    {"tenantName", r.tenant_name},
                    {"role", r.role},
                    {"status", r.status},
                    {"isActive", r.is_active}};
}

inline base::Json ToJson(const std::vector<CommunityResponse>& list) {
  base::Json out = base::Json::array();
  for (const auto& c : list) out.push_back(ToJson(c));
  return out;
}

// The signed-in member's profile, shared with the staff list (which fills only
// the first four fields and leaves the community name empty).
struct StaffResponse {
  std::string name;
  std::string email;
  std::string role;
  std::string status;
  std::string tenant_name;                    // always present
  std::vector<CommunityResponse> communities;  // left out when empty
  std::string active_tenant_id;               // left out when empty
};

inline base::Json ToJson(const StaffResponse& r) {
  base::Json out{{"name", r.name},
                 {"email", r.email},
                 {"role", r.role},
                 {"status", r.status},
                 {"tenantName", r.tenant_name}};
  if (!r.communities.empty()) out["communities"] = ToJson(r.communities);
  if (!r.active_tenant_id.empty()) out["activeTenantId"] = r.active_tenant_id;
  return out;
}

}  // namespace tolvia::adapters::dto
