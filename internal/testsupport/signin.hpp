#pragma once
// Test support of the sign-in side's controller tests: an access wrapper that
// admits a given membership the way the identity layer's wrapper would (or
// refuses like it), and helpers to call bound methods. Test-only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/application/ports/request_context.hpp"
#include "internal/base/handler.hpp"
#include "internal/base/json.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/shell/bindings.hpp"

namespace tolvia::testsupport {

// Admits the call as `member` (putting "token", "tenant_id", "role" and "staff"
// into the context), or refuses with "forbidden" when `refuse` is set or no
// member was given.
class MemberWrapper final : public base::HandlerWrapper {
 public:
  std::optional<domain::entity::Staff> member;
  // The memberships the real wrapper hands on with the call (none: not handed on).
  std::optional<std::vector<domain::entity::Staff>> memberships;
  bool refuse = false;
  mutable int calls = 0;

  base::Handler Wrap(base::Handler next) const override {
    return [this, next](const base::Context& ctx, const std::string& request) -> base::Result<base::Json> {
      ++calls;
      if (refuse || !member) return base::Fail(application::ports::ErrForbidden());
      base::Context c = application::ports::WithToken(ctx, "id-token");
      c = base::WithValue(c, application::ports::kTenantIDKey, member->TenantID());
      c = base::WithValue(c, application::ports::kRoleKey, member->Role());
      c = base::WithValue(c, application::ports::kStaffKey,
                          std::shared_ptr<const domain::entity::Staff>(std::make_shared<domain::entity::Staff>(*member)));
      if (memberships) {
        c = application::ports::WithMemberships(c, std::make_shared<const std::vector<domain::entity::Staff>>(*memberships));
      }
      return next(c, request);
    };
  }
};

inline std::shared_ptr<MemberWrapper> AdmitAs(const domain::entity::Staff& member) {
  auto w = std::make_shared<MemberWrapper>();
  w->member = member;
  return w;
}

inline std::shared_ptr<MemberWrapper> Refusing() {
  auto w = std::make_shared<MemberWrapper>();
  w->refuse = true;
  return w;
}

// The error text of a failed result, or "" when it succeeded.
template <class T>
std::string ErrText(const base::Result<T>& r) {
  return r ? std::string() : r.error().Text();
}

// Calls a bound method through the object (as the shell would).
inline base::Result<base::Json> CallBound(const shell::BoundObject& object, const std::string& method,
                                          const base::Json& args) {
  for (const auto& [name, fn] : object.methods) {
    if (name == method) return fn(args);
  }
  return base::Fail("no such method " + method);
}

}  // namespace tolvia::testsupport
