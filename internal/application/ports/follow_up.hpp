#pragma once
// The context for the steps that must follow a write the store already holds
// (the account of a stored membership, its e-mail): the call's own while it
// lasts; once the call's deadline has passed (say, while the store answered),
// a short one of its own that still carries the caller's token, so that an
// ended deadline never leaves a stored write half done.

#include <chrono>
#include <utility>

#include "internal/application/ports/request_context.hpp"
#include "internal/base/context.hpp"

namespace tolvia::application::ports {

inline constexpr std::chrono::seconds kFollowUpTimeout{10};

class FollowUp {
 public:
  explicit FollowUp(const base::Context& call) : ctx_(call) {
    if (!call.Done()) return;
    auto [ctx, cancel] = base::WithTimeout(DetachedWithToken(call), kFollowUpTimeout);
    ctx_ = std::move(ctx);
    cancel_ = std::move(cancel);
  }
  ~FollowUp() {
    if (cancel_) cancel_();
  }
  FollowUp(const FollowUp&) = delete;
  FollowUp& operator=(const FollowUp&) = delete;

  const base::Context& ctx() const { return ctx_; }

 private:
  base::Context ctx_;
  base::CancelFunc cancel_;
};

}  // namespace tolvia::application::ports
