/*
 * Covers both sides of an invitation: a community creates, lists and revokes invitations, and the
 * invited person lists, accepts or declines them. Requests are filled by from_json through
 * ReadField, which throws at the first key of a wrong type. Responses are turned into JSON by
 * ToJson, the list versions calling the overload for a single entry. Roles, statuses and expiry
 * texts pass through unexamined.
 */
#pragma once
// Records of the invitation controller.

#include <string>
#include <vector>

#include "internal/adapters/dto/decode.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct CreateInvitationRequest {
  std::string email;
  std::string role;
  std::string name;
  std::string submission_key;  // optional: the form's submission key
};

inline void from_json(const base::Json& j, CreateInvitationRequest& r) {
  // The order of the reads decides which field an error names: if email and role are both numbers,
  // the refusal names email.
  ReadField(j, "email", r.email);
  ReadField(j, "role", r.role);
  ReadField(j, "name", r.name);
  ReadField(j, "submissionKey", r.submission_key);
}

struct TenantInvitationResponse {
  std::string email;
  std::string name;
  std::string role;
  std::string status;
  std::string invited_by;
  std::string expires_at;
};

// The six keys are written even when their text is empty, so a reader can count on them being
// there.
inline base::Json ToJson(const TenantInvitationResponse& r) {
  return base::Json{{"email", r.email},   {"name", r.name},           {"role", r.role},
                    {"status", r.status}, {"invitedBy", r.invited_by}, {"expiresAt", r.expires_at}};
}

struct CreateInvitationResponse {
  TenantInvitationResponse invitation;  // its fields at the top level
  std::string warning;                  // left out when empty
};

inline base::Json ToJson(const CreateInvitationResponse& r) {
  // Starts from the invitation's own object and adds the warning beside its keys, so there is no
  // nested "invitation" key. A new invitation field called "warning" would be overwritten here.
  base::Json out = ToJson(r.invitation);
  if (!r.warning.empty()) out["warning"] = r.warning;
  return out;
}

struct ListTenantInvitationsResponse {
  std::vector<TenantInvitationResponse> invitations;
};

inline base::Json ToJson(const ListTenantInvitationsResponse& r) {
  // Begins as an array so that no invitations gives [] and not null.
  base::Json list = base::Json::array();
  for (const auto& inv : r.invitations) list.push_back(ToJson(inv));
  return base::Json{{"invitations", std::move(list)}};
}

struct RevokeInvitationRequest {
  std::string email;
};

inline void from_json(const base::Json& j, RevokeInvitationRequest& r) {
  ReadField(j, "email", r.email);
}

// Seen from the invited person's side, an entry names the community by id and name where the
// community's own list gives the email and name of the invitee.
struct MyInvitationResponse {
  std::string tenant_id;
  std::string tenant_name;
  std::string role;
  std::string status;
  std::string invited_by;
  std::string expires_at;
};

inline base::Json ToJson(const MyInvitationResponse& r) {
  return base::Json{{"tenantId", r.tenant_id},   {"tenantName", r.tenant_name},
                    {"role", r.role},            {"status", r.status},
                    {"invitedBy", r.invited_by}, {"expiresAt", r.expires_at}};
}

struct ListMyInvitationsResponse {
  std::vector<MyInvitationResponse> invitations;
};

inline base::Json ToJson(const ListMyInvitationsResponse& r) {
  base::Json list = base::Json::array();
  for (const auto& inv : r.invitations) list.push_back(ToJson(inv));
  return base::Json{{"invitations", std::move(list)}};
}

// AcceptInvitationRequest and DeclineInvitationRequest: the community of the
// invitation addressed to the caller.
struct AcceptInvitationRequest {
  std::string tenant_id;
};
// A type of its own despite the same single field, so each action has its own from_json overload
// and can gain keys separately.
struct DeclineInvitationRequest {
  std::string tenant_id;
};

inline void from_json(const base::Json& j, AcceptInvitationRequest& r) {
  ReadField(j, "tenantId", r.tenant_id);
}
inline void from_json(const base::Json& j, DeclineInvitationRequest& r) {
  ReadField(j, "tenantId", r.tenant_id);
}

}  // namespace tolvia::adapters::dto
