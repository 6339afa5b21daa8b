#pragma once
// The first steps of a bound method's handler, written once.
//
// Nearly every method starts the same way: it decodes its request record (the
// decoder's refusal unchanged), runs the request's own checks, then finds who
// calls: the active community (TenantID: "forbidden" without one) or the
// caller's membership (CallerOf: "forbidden" without one). InCommunity and
// AsCaller make that handler from the method's body:
//
//   return RunCall(*this, kDefaultDeadline, auth_,
//                  WithRequestTerms(TermsOf<dto::RevertChargeRequest>(),
//                  InCommunity<dto::RevertChargeRequest>(
//                      [this](const base::Context& ctx, const dto::RevertChargeRequest& in,
//                             const std::string& tenant_id) -> base::Result<base::Json> {
//                        TOLVIA_TRY(Need(uc_.revert_charge, ErrNotConfigured()));
//                        ...
//                      })),
//                  request);
//
// A method without a request record leaves out the record (the body takes the
// context and the community). A body that also takes the call's DeadlineRelease
// makes a TaskHandler (for RunTaskCall). A check, when given, runs on the decoded
// record before the community is looked up:
//   InCommunity<dto::BulkSettleRequest>(CheckSettleRequest, body)
// where the check is `base::Status(const Record&)` or
// `base::Status(const base::Context&, const Record&)`.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/error.hpp"
#include "internal/base/handler.hpp"
#include "internal/base/json.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::adapters::controller {

// A use case or other dependency a method needs: `missing` when it is absent.
template <class T>
base::Status Need(const std::shared_ptr<T>& dependency, const base::Error& missing) {
  if (!dependency) return base::Fail(missing);
  return base::Ok();
}

namespace steps {

// A request without checks of its own.
struct NoCheck {
  template <class Record>
  base::Status operator()(const Record&) const {
    return base::Ok();
  }
};

template <class Check, class Record>
base::Status RunCheck(const Check& check, const base::Context& ctx, const Record& in) {
  if constexpr (std::is_invocable_v<const Check&, const base::Context&, const Record&>) {
    return check(ctx, in);
  } else {
    return check(in);
  }
}

template <class Record>
struct Admitted {
  Record in;
  std::string tenant_id;
};

// The request record decoded and checked, then the active community.
template <class Record, class Check>
base::Result<Admitted<Record>> Admit(const base::Context& ctx, const base::Request& req, const Check& check) {
  TOLVIA_TRY_ASSIGN(Record in, Decode<Record>(req));
  TOLVIA_TRY(RunCheck(check, ctx, in));
  TOLVIA_TRY_ASSIGN(std::string tenant_id, TenantID(ctx));
  return Admitted<Record>{std::move(in), std::move(tenant_id)};
}

}  // namespace steps

// The request record decoded and checked, then the active community; then
// body(ctx, record, tenant_id), or body(ctx, record, tenant_id, release) for a
// method that starts a background task.
template <class Record, class Check, class Body>
auto InCommunity(Check check, Body body) {
  if constexpr (std::is_invocable_v<const Body&, const base::Context&, const Record&, const std::string&,
                                    DeadlineRelease&>) {
    return TaskHandler([check = std::move(check), body = std::move(body)](
                           const base::Context& ctx, const base::Request& req,
                           DeadlineRelease& release) -> base::Result<base::Json> {
      TOLVIA_TRY_ASSIGN(auto admitted, steps::Admit<Record>(ctx, req, check));
      return body(ctx, admitted.in, admitted.tenant_id, release);
    });
  } else {
    return base::Handler([check = std::move(check), body = std::move(body)](
                             const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
      TOLVIA_TRY_ASSIGN(auto admitted, steps::Admit<Record>(ctx, req, check));
      return body(ctx, admitted.in, admitted.tenant_id);
    });
  }
}

template <class Record, class Body>
auto InCommunity(Body body) {
  return InCommunity<Record>(steps::NoCheck{}, std::move(body));
}

// Without a request record: the active community, then body(ctx, tenant_id).
template <class Body>
  requires std::is_invocable_v<const Body&, const base::Context&, const std::string&>
base::Handler InCommunity(Body body) {
  return [body = std::move(body)](const base::Context& ctx, const base::Request&) -> base::Result<base::Json> {
    TOLVIA_TRY_ASSIGN(std::string tenant_id, TenantID(ctx));
    return body(ctx, tenant_id);
  };
}

// The request record decoded, then the caller's membership; then
// body(ctx, record, caller).
template <class Record, class Body>
base::Handler AsCaller(Body body) {
  return [body = std::move(body)](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
    TOLVIA_TRY_ASSIGN(Record in, Decode<Record>(req));
    TOLVIA_TRY_ASSIGN(auto caller, CallerOf(ctx));
    return body(ctx, in, *caller);
  };
}

// Without a request record: the caller's membership, then body(ctx, caller).
template <class Body>
  requires std::is_invocable_v<const Body&, const base::Context&, const domain::entity::Staff&>
base::Handler AsCaller(Body body) {
  return [body = std::move(body)](const base::Context& ctx, const base::Request&) -> base::Result<base::Json> {
    TOLVIA_TRY_ASSIGN(auto caller, CallerOf(ctx));
    return body(ctx, *caller);
  };
}

}  // namespace tolvia::adapters::controller
