#pragma once
// Test support of the sign-in side's controller tests: helpers to call bound
// methods and read their answers (the access wrapper that admits a membership:
// fake/member_wrapper.hpp), and what the user pool holds of an account.
// Test-only.

#include <string>
#include <vector>

#include "internal/base/error.hpp"
#include "internal/base/json.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/shell/bindings.hpp"
#include "internal/testsupport/error_text.hpp"

namespace tolvia::testsupport {

// Calls a bound method through the object (as the shell would).
inline base::Result<base::Json> CallBound(const shell::BoundObject& object, const std::string& method,
                                          const base::Json& args) {
  for (const auto& [name, fn] : object.methods) {
    if (name == method) return fn(args);
  }
  return base::Fail("no such method " + method);
}

// The role groups of the pool's account `email`, read directly (none when it
// cannot be read).
inline std::vector<std::string> PoolGroups(const cloud::CognitoIdentityProviderClient& admin,
                                           const std::string& pool_id, const std::string& email) {
  std::vector<std::string> names;
  auto answer = admin.AdminListGroupsForUser(base::Background(), {{"UserPoolId", pool_id}, {"Username", email}});
  if (answer) {
    for (const auto& g : (*answer)["Groups"]) names.push_back(g.value("GroupName", ""));
  }
  return names;
}

// The account's "custom:tenant_id", read directly ("" when it has none or
// cannot be read).
inline std::string PoolTenantAttribute(const cloud::CognitoIdentityProviderClient& admin,
                                       const std::string& pool_id, const std::string& email) {
  auto account = admin.AdminGetUser(base::Background(), {{"UserPoolId", pool_id}, {"Username", email}});
  if (!account) return "";
  for (const auto& a : (*account)["UserAttributes"]) {
    if (a.value("Name", "") == "custom:tenant_id") return a.value("Value", "");
  }
  return "";
}

}  // namespace tolvia::testsupport
