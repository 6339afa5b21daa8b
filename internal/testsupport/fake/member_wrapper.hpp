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
// into the context), or refuses when `refuse` is set or no member was given.
// It can also stand in for a wrapper that admits without a membership: with
// `tenant` set, a call without a member is admitted with that community alone.
class MemberWrapper final : public base::HandlerWrapper {
 public:
  std::optional<domain::entity::Staff> member;
  // The memberships the real wrapper hands on with the call (none: not handed on).
  std::optional<std::vector<domain::entity::Staff>> memberships;
  // The community put into the context instead of the member's ("": none).
  std::optional<std::string> tenant;
  // The token put into the context ("": none).
  std::string token = "id-token";
  bool refuse = false;
  // What a refused call answers: "forbidden", or "unauthenticated" for a
  // wrapper that did not verify the caller's token.
  base::Error refusal = application::ports::ErrForbidden();
  mutable int calls = 0;
  // The deadline of the last call's context (none: the call had none).
  mutable std::optional<base::Context::Clock::time_point> seen_deadline;
  // The value of the last call's request, as the wrapper was handed it.
  mutable const base::Json* seen_request = nullptr;

  base::Handler Wrap(base::Handler next) const override {
    return [this, next](const base::Context& ctx, const base::Request& request) -> base::Result<base::Json> {
      ++calls;
      seen_deadline = ctx.Deadline();
      seen_request = &request.Value();
      if (refuse || (!member && !tenant)) return base::Fail(refusal);
      base::Context c = ctx;
      if (!token.empty()) c = application::ports::WithToken(c, token);
      const std::string community = tenant ? *tenant : member->TenantID();
      if (!community.empty()) c = base::WithValue(c, application::ports::kTenantIDKey, community);
      if (member) {
        c = base::WithValue(c, application::ports::kRoleKey, member->Role());
        c = base::WithValue(c, application::ports::kStaffKey,
                            std::shared_ptr<const domain::entity::Staff>(std::make_shared<domain::entity::Staff>(*member)));
      }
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

// Admits every call with the community `tenant` alone: no token, no membership,
// no role (a membership set later joins it).
inline std::shared_ptr<MemberWrapper> AdmitInto(const std::string& tenant) {
  auto w = std::make_shared<MemberWrapper>();
  w->tenant = tenant;
  w->token.clear();
  return w;
}

inline std::shared_ptr<MemberWrapper> Refusing() {
  auto w = std::make_shared<MemberWrapper>();
  w->refuse = true;
  return w;
}

}  // namespace tolvia::testsupport::fake
