#pragma once
// The shape of a bound call's handler and of the wrappers placed in front of it
// (the access wrapper of the identity layer, for one). A handler takes the
// call's context and the raw JSON text of the request and answers a JSON value
// or an error whose text the interface receives.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::base {

using Handler = std::function<Result<nlohmann::json>(const Context& ctx, const std::string& request)>;

// Turns a handler into a guarded handler of the same shape.
class HandlerWrapper {
 public:
  virtual ~HandlerWrapper() = default;
  virtual Handler Wrap(Handler next) const = 0;
};

using HandlerWrapperPtr = std::shared_ptr<const HandlerWrapper>;

}  // namespace tolvia::base
