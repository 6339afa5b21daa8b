#pragma once
// The loopback bridge server: the embedded interface, the bound objects and the
// events over HTTP on 127.0.0.1, for browser tests and development.
//
//   GET  /anything           the embedded files (history routing); index.html
//                            carries the HTTP variant of the bridge script
//   POST /bridge/call        "Authorization: Bearer TOKEN", body
//                            {"object","method","args"} -> 200 {"result": v} or
//                            200 {"error": "text"}
//   GET  /bridge/events?token=TOKEN
//                            server-sent events: "event: NAME" / "data: JSON"
//
// Every request whose Host is not 127.0.0.1:PORT (or that names more than one
// Host) is refused with 403 (a page of another site cannot reach the server
// through a name that points at the loopback address), and so is a bridge
// request without the token or with an Origin other than our own. A call body
// over 16 MiB is refused with 413. A request's header is collected without
// holding a worker and must arrive within `header_read_time` of its first
// byte; its body is read as long as it keeps coming (no wait longer than
// `read_wait`, at least `min_read_rate` bytes a second after a grace of
// `read_wait`). At most `max_event_streams` event streams are open at once
// (503 beyond), so streams never take the workers that calls need.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "internal/base/error.hpp"
#include "internal/shell/host.hpp"

namespace tolvia::shell {

struct ServerConfig {
  int port = 0;       // 0: a free port
  std::string token;  // must not be empty
  std::chrono::milliseconds header_read_time{10000};
  std::chrono::milliseconds read_wait{10000};
  std::size_t min_read_rate = 64 * 1024;
  int max_event_streams = 8;
};

class BridgeServer {
 public:
  // Binds 127.0.0.1:port; serves nothing until Run.
  static base::Result<std::unique_ptr<BridgeServer>> Bind(Options options, ServerConfig config);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  int Port() const;
  // "http://127.0.0.1:PORT/?token=TOKEN"
  std::string Address() const;

  // Runs the start hook on a task of its own and serves until Stop; then runs
  // the stop hook and returns.
  base::Status Run();
  // Ends Run (from any thread): open event streams close, the listener stops.
  void Stop();

  struct Impl;

 private:
  explicit BridgeServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Opens an address in the desktop's default browser (no window needed);
// failures are logged.
void LaunchDefaultBrowser(const std::string& url);

}  // namespace tolvia::shell
