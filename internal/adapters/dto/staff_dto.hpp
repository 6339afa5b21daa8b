/*
 * Reads staff requests out of JSON and writes staff answers back into it. The from_json functions
 * hand their keys one by one to ReadField and check no value themselves, so whether an email or a
 * role makes sense is not decided here. The ToJson functions go the other way, and the list answer
 * builds each entry with the ToJson of StaffResponse.
 */
#pragma once
// Records of the staff controller (the members' entries are StaffResponse of
// auth_dto.hpp).

#include <string>
#include <vector>

#include "internal/adapters/dto/auth_dto.hpp"
#include "internal/adapters/dto/decode.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct CreateStaffRequest {
  std::string name;
  std::string email;
  std::string role;
};

inline void from_json(const base::Json& j, CreateStaffRequest& r) {
  ReadField(j, "name", r.name);
  ReadField(j, "email", r.email);
  ReadField(j, "role", r.role);
}

struct CreateStaffResponse {
  std::string name;
  std::string email;
  std::string role;
  std::string status;
  std::string warning;  // left out when empty
};

inline base::Json ToJson(const CreateStaffResponse& r) {
  base::Json out{{"name", r.name}, {"email", r.email}, {"role", r.role}, {"status", r.status}};
  // The other four keys are written even when their text is empty; this one has to be tested for
  // before it is read.
  if (!r.warning.empty()) out["warning"] = r.warning;
  return out;
}

struct ListStaffResponse {
  std::vector<StaffResponse> staff;  // an empty array, never null
};

inline base::Json ToJson(const ListStaffResponse& r) {
  // Made an array before the loop, because with no members nothing is pushed that would make it
  // one.
  base::Json list = base::Json::array();
  for (const auto& s : r.staff) list.push_back(ToJson(s));
  return base::Json{{"staff", std::move(list)}};
}

struct ChangeRoleRequest {
  std::string email;
  std::string new_role;
};

inline void from_json(const base::Json& j, ChangeRoleRequest& r) {
  ReadField(j, "email", r.email);
  ReadField(j, "newRole", r.new_role);
}

// The request of DeactivateStaff, DeleteStaff and ResetStaffPassword.
struct StaffEmailRequest {
  std::string email;
};

inline void from_json(const base::Json& j, StaffEmailRequest& r) {
  ReadField(j, "email", r.email);
}

}  // namespace tolvia::adapters::dto
