#pragma once
// The loopback server's HTTP listener, hardened against clients that hold
// workers on purpose: every request must arrive whole within a fixed time and
// a fixed number of bytes, a connection that sends nothing is closed after the
// keep-alive wait, and a connection refused mid-body is closed gracefully (the
// answer is sent, the rest of the body drained for a moment) so the client
// reads the refusal instead of a reset.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace tolvia::shell {

struct ConnectionLimits {
  std::chrono::milliseconds request_read_time{10000};  // request line, headers and body
  std::size_t request_bytes = 0;                       // request line, headers and body
  std::chrono::milliseconds keep_alive_wait{2000};     // idle wait for the next request
  std::chrono::milliseconds write_wait{5000};          // one write's wait for the peer
  std::size_t requests_per_connection = 100;
};

class GuardedServer : public httplib::Server {
 public:
  GuardedServer() = default;
  // Before the listener runs.
  void SetLimits(ConnectionLimits limits) { limits_ = limits; }

  // Called from a handler: the connection closes once the current answer is
  // written. `unread_body`: the refusal left part of the request unread, which
  // is drained for a moment so that the client reads the answer.
  static void CloseAfterAnswer(bool unread_body = true);

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

}  // namespace tolvia::shell
