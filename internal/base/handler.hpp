#pragma once
// The shape of a bound call's handler and of the wrappers placed in front of it
// (the access wrapper of the identity layer, for one). A handler takes the
// call's context and its request, and answers a JSON value or an error whose
// text and kind the interface receives.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::base {

// A bound call's request: the one JSON value the call carries, parsed once where
// it arrived (the shell) and handed down unchanged, so that the access wrapper
// reads the token and the handler decodes its record from the same value. One
// made from a text parses it there (for callers that hold a text, tests among
// them); a text that is not JSON keeps the parser's error, which is what
// decoding the request answers. Cheap to copy; immutable, so safe to share
// between threads.
class Request {
 public:
  // The JSON null (a call without an argument).
  Request();
  Request(const nlohmann::json& value);  // NOLINT(google-explicit-constructor)
  Request(nlohmann::json&& value);       // NOLINT(google-explicit-constructor)
  Request(const std::string& text);      // NOLINT(google-explicit-constructor)
  Request(const char* text);             // NOLINT(google-explicit-constructor)

  // The value (null when a text did not parse).
  const nlohmann::json& Value() const;
  // The parser's error for a text that is not JSON, else the empty error.
  const Error& ParseError() const;

  // The request as JSON text, for code that still takes the text: the text it
  // was made from, else the value serialised on first use.
  const std::string& Text() const;
  operator const std::string&() const { return Text(); }  // NOLINT(google-explicit-constructor)

 private:
  struct State;
  static std::shared_ptr<const State> Parse(const std::string& text);
  std::shared_ptr<const State> state_;
};

using Handler = std::function<Result<nlohmann::json>(const Context& ctx, const Request& request)>;

// Turns a handler into a guarded handler of the same shape.
class HandlerWrapper {
 public:
  virtual ~HandlerWrapper() = default;
  virtual Handler Wrap(Handler next) const = 0;
};

using HandlerWrapperPtr = std::shared_ptr<const HandlerWrapper>;

}  // namespace tolvia::base
