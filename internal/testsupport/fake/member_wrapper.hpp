#pragma once
// The identity layer's access wrapper in memory: it admits a given membership
// the way the real wrapper would, or refuses like it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/application/ports/request_context.hpp"
#include "internal/base/handler.hpp"
#include "internal/base/json.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::testsupport::fake {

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

}  // namespace tolvia::testsupport::fake
