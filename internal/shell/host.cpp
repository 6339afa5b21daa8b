/*
 * Carries page calls to the bound methods and runs the application's start and stop hooks. A
 * call's text is checked for size, nesting and shape before bindings see it, and the answer is an
 * object with either "result" or the refusal built by RefusalAnswer. Lifecycle runs the start hook
 * on its own thread and the stop hook on the caller of Stop, both with the same context.
 */
#include "internal/shell/host.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/base/thread_group.hpp"

namespace tolvia::shell {

nlohmann::json RefusalAnswer(const base::Error& err) {
  nlohmann::json answer = {{"error", err.Text()}, {"code", base::CodeName(err.Code())}};
  if (!err.Field().empty()) answer["field"] = err.Field();
  if (!err.Reason().empty()) answer["reason"] = err.Reason();
  return answer;
}

namespace {

nlohmann::json MalformedCall(std::string text) { return RefusalAnswer(base::Error::New(base::Invalid(), std::move(text))); }

}  // namespace

nlohmann::json HandleCallEnvelope(const Bindings& bindings, const std::string& envelope_text) {
  if (envelope_text.size() > kMaxCallBytes) {
    return MalformedCall(fmt::format("bridge: call refused: larger than {} bytes", kMaxCallBytes));
  }
  // Measured on the raw text, so that the parser is not given anything nested deeper than the
  // limit.
  if (base::JsonNestingDepth(envelope_text, kMaxCallNesting) > kMaxCallNesting) {
    return MalformedCall(fmt::format("bridge: call refused: nested deeper than {} levels", kMaxCallNesting));
  }
  auto envelope = base::ParseJson(envelope_text);
  if (!envelope) return MalformedCall("bridge: malformed call: " + envelope.error().Text());
  if (!envelope->is_object()) return MalformedCall("bridge: malformed call: expected an object");
  const auto obj = envelope->find("object");
  const auto method = envelope->find("method");
  if (obj == envelope->end() || !obj->is_string() || method == envelope->end() || !method->is_string()) {
    return MalformedCall("bridge: malformed call: \"object\" and \"method\" must be texts");
  }
  nlohmann::json args = nlohmann::json::array();
  // Missing and null args both become an empty list; any other value goes to the bindings as it
  // came.
  if (auto a = envelope->find("args"); a != envelope->end() && !a->is_null()) args = std::move(*a);
  const auto object_name = obj->get<std::string>();
  const auto method_name = method->get<std::string>();
  // Traced before the call runs, so calls the bindings refuse are recorded too, while malformed
  // envelopes are not.
  TraceCall(object_name, method_name);
  auto result = bindings.Call(object_name, method_name, args);
  if (!result) return RefusalAnswer(result.error());
  return {{"result", std::move(*result)}};
}

Lifecycle::~Lifecycle() { Stop(); }

void Lifecycle::Start(std::shared_ptr<Runtime> runtime) {
  // A second Start does nothing, and neither does one after Stop, since neither flag is ever reset
  // here.
  if (running_ || stopped_) return;
  running_ = true;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  ctx_ = WithRuntime(ctx, std::move(runtime));
  cancel_ = cancel;
  start_thread_ = std::jthread([this] {
    base::RunGuarded("start hook failed", [this] {
      if (on_startup_) on_startup_(ctx_);
    });
    // Set once the guarded hook has returned, and also when there is no hook.
    started_.store(true);
  });
}

// Without an earlier Start this does nothing, and a repeated call, such as the destructor's after
// an explicit Stop, returns at once.
void Lifecycle::Stop() {
  if (!running_ || stopped_) return;
  stopped_ = true;
  // Joining first keeps the two hooks from overlapping. The start hook has to return by itself:
  // the context is cancelled only after the stop hook, which can therefore still use it.
  if (start_thread_.joinable()) start_thread_.join();
  base::RunGuarded("stop hook failed", [this] {
    if (on_shutdown_) on_shutdown_(ctx_);
  });
  if (cancel_) cancel_();
}

void TraceCall(const std::string& object, const std::string& method) {
  // Read once, at the first call; changing the variable later has no effect.
  static const std::string path = base::Getenv("TOLVIA_BRIDGE_TRACE_FILE");
  if (path.empty()) return;
  static std::mutex mu;
  std::lock_guard lock(mu);
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s.%s\n", object.c_str(), method.c_str());
    std::fclose(f);
  }
}

}  // namespace tolvia::shell
