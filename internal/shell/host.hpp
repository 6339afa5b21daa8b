#pragma once
// What the shell runs, whichever transport carries it (the window or the
// loopback bridge server), and the pieces both transports share: the call
// envelope and the start/stop lifecycle with its shell context. Bound calls
// that run on worker threads are held by a base::ThreadGroup.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json_fwd.hpp>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/shell/assets.hpp"
#include "internal/shell/bindings.hpp"
#include "internal/shell/runtime.hpp"

namespace tolvia::shell {

struct Rgba {
  int red = 255, green = 255, blue = 255;
  double alpha = 1.0;
};

using Hook = std::function<void(const base::Context& shell_ctx)>;

// The application description handed to the shell.
struct Options {
  std::string title;
  int width = 1024, height = 768;
  int min_width = 0, min_height = 0;
  bool start_maximised = false;
  Rgba background;
  AssetTable assets{{}};
  std::shared_ptr<const Bindings> bindings;
  Hook on_startup;   // run on a task of its own once the page can be served
  Hook on_shutdown;  // run when the window closes / the server stops
};

// Limits of one call envelope, whichever transport carries it. The largest
// legitimate call (an import workbook in base64) stays well under the size; no
// request record nests anywhere near the depth.
inline constexpr std::size_t kMaxCallBytes = 16u << 20;  // 16 MiB
inline constexpr std::size_t kMaxCallNesting = 256;

// Handles one call envelope {"object","method","args"}: {"result": value} or a
// refusal (RefusalAnswer). A malformed envelope answers a refusal, like a failed
// call, and so does one over the size or nesting limits (refused before it is
// parsed, so its arguments are never copied or printed); those are "validation".
nlohmann::json HandleCallEnvelope(const Bindings& bindings, const std::string& envelope_text);

// How a refused call crosses the bridge: {"error": the error's exact text,
// "code": its kind's name (base::CodeName), "field": the request field that a
// validation error or a conflict is about, left out when it names none,
// "reason": its kind's reason (why a session ended, why a sign-in was refused),
// left out when it gives none}. The page decides by "code", "field" and "reason".
nlohmann::json RefusalAnswer(const base::Error& err);

// The start and stop of one shell run. Start builds the shell context (live
// until Stop, carrying the runtime) and runs the start hook on a thread of its
// own; Started() turns true when that hook has returned. Stop waits for the
// start hook, runs the stop hook on the same context, then ends the context.
class Lifecycle {
 public:
  Lifecycle(Hook on_startup, Hook on_shutdown)
      : on_startup_(std::move(on_startup)), on_shutdown_(std::move(on_shutdown)) {}
  ~Lifecycle();
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  void Start(std::shared_ptr<Runtime> runtime);
  bool Started() const { return started_.load(); }
  void Stop();

 private:
  Hook on_startup_, on_shutdown_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::jthread start_thread_;
  std::atomic<bool> started_{false};
  bool running_ = false;
  bool stopped_ = false;
};

// When TOLVIA_BRIDGE_TRACE_FILE names a file, the shell appends one line
// "Object.Method" per bound call it receives (names only, never arguments): a
// diagnostic that the window smoke test reads to see the page's first call.
void TraceCall(const std::string& object, const std::string& method);

}  // namespace tolvia::shell
