#pragma once
// Test support of the sign-in side's controller tests: helpers to call bound
// methods and read their answers (the access wrapper that admits a membership:
// fake/member_wrapper.hpp). Test-only.

#include <string>

#include "internal/base/error.hpp"
#include "internal/base/json.hpp"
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

}  // namespace tolvia::testsupport
