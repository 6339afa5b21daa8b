/*
 * Converts between JSON and the plain records for listing communities and switching to one. The
 * request is only decoded here and the two responses are only written out.
 */
#pragma once
// Records of the community controller.

#include <string>
#include <vector>

#include "internal/adapters/dto/auth_dto.hpp"
#include "internal/adapters/dto/decode.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct ListCommunitiesResponse {
  std::vector<CommunityResponse> communities;  // an empty array, never null
};

inline base::Json ToJson(const ListCommunitiesResponse& r) {
  return base::Json{{"communities", ToJson(r.communities)}};
}

struct SwitchCommunityRequest {
  std::string tenant_id;
};

inline void from_json(const base::Json& j, SwitchCommunityRequest& r) {
  // A missing or null key is no error and leaves tenant_id empty, so an empty id has to be
  // expected after decoding.
  ReadField(j, "tenantId", r.tenant_id);
}

struct SwitchCommunityResponse {
  std::string tenant_id;
  std::string tenant_name;
  std::string role;
};

inline base::Json ToJson(const SwitchCommunityResponse& r) {
  return base::Json{{"tenantId", r.tenant_id}, {"tenantName", r.tenant_name}, {"role", r.role}};
}

}  // namespace tolvia::adapters::dto
