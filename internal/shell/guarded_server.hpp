#pragma once
// The loopback server's HTTP listener, hardened against clients that hold
// workers on purpose or by being slow:
//  - a request's header is collected without a worker: connections wait in one
//    waiting room (a single poller thread) until their header has arrived, so
//    clients that stall mid-header cost a socket, never a worker; a header must
//    arrive within `header_read_time` of its first byte;
//  - a body is read on a worker, budgeted by progress: no read may wait longer
//    than `read_wait`, and the body must keep up a floor rate (after a grace of
//    `read_wait`), so a large body on a busy machine is read whole while a
//    client that stalls is cut off;
//  - every request fits a fixed number of bytes, an idle connection is closed
//    after the keep-alive wait, and a connection refused mid-body is closed
//    gracefully (the answer is sent, the rest of the body drained for a moment)
//    so the client reads the refusal instead of a reset.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace tolvia::shell {

struct ConnectionLimits {
  std::size_t workers = 32;                           // threads that answer requests
  std::chrono::milliseconds header_read_time{10000};  // first byte to end of header
  std::size_t header_bytes = 64 * 1024;               // collected before a worker parses
  std::chrono::milliseconds read_wait{10000};         // one body read's wait for the peer
  std::size_t min_read_rate = 64 * 1024;              // bytes per second, after the grace
  std::size_t request_bytes = 0;                      // request line, headers and body
  std::chrono::milliseconds keep_alive_wait{2000};    // idle wait for the next request
  std::chrono::milliseconds write_wait{5000};         // one write's wait for the peer
  std::size_t requests_per_connection = 100;
};

class GuardedServer : public httplib::Server {
 public:
  GuardedServer();
  ~GuardedServer() override;
  // Before the listener runs.
  void SetLimits(ConnectionLimits limits) { limits_ = limits; }
  // After binding: the kernel queues a burst of new connections (a browser
  // opens several at once) instead of dropping handshakes beyond the
  // library's backlog of 5, which the clients would retry only a second later.
  void WidenBacklog();

  // Called from a handler: the connection closes once the current answer is
  // written. `unread_body`: the refusal left part of the request unread, which
  // is drained for a moment so that the client reads the answer.
  static void CloseAfterAnswer(bool unread_body = true);

  struct Connection;
  class WaitingRoom;
  class Workers;

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Answers the connection's requests while their headers are at hand; hands
  // it to the waiting room when the next header has not arrived yet.
  void Serve(std::shared_ptr<Connection> conn);

  ConnectionLimits limits_;
  std::atomic<Workers*> workers_{nullptr};  // while the listener runs
};

}  // namespace tolvia::shell
