#include "internal/shell/guarded_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace tolvia::shell {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool t_close_after_answer = false;
thread_local bool t_drain_before_close = false;

int MillisUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits for `events` on the socket; false on time-out or error.
bool WaitFor(int sock, short events, int millis) {
  pollfd p{sock, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, millis);
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

void AddressOf(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                      : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0) return;
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size());
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text.data(), text.size());
    port = ntohs(in6->sin6_port);
  }
  ip = text.data();
}

// One connection's stream. Reads are buffered (the request parser reads its
// lines byte by byte) and bounded per request by a deadline and a byte budget;
// once either is spent every read fails, which ends the request.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

  void BeginRequest() {
    deadline_ = Clock::now() + limits_.request_read_time;
    budget_ = limits_.request_bytes;
  }
  // True once a read failed for the deadline, the byte budget or the peer: the
  // parser then answers 400 and would read on, so the connection must end.
  bool Spent() const { return spent_; }
  bool HasBuffered() const { return off_ < size_; }

  bool is_readable() const override { return HasBuffered() || WaitFor(sock_, POLLIN, MillisUntil(deadline_)); }

  // False once the peer has gone, so that a long answer (an event stream)
  // ends promptly instead of at its next write.
  bool is_writable() const override {
    pollfd p{sock_, static_cast<short>(POLLOUT | POLLIN), 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      if (p.revents & (POLLHUP | POLLERR)) return false;
      char probe;
      const ssize_t n = ::recv(sock_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0) return false;
    }
    return WaitFor(sock_, POLLOUT, static_cast<int>(limits_.write_wait.count()));
  }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (!HasBuffered()) {
      if (budget_ == 0 || !WaitFor(sock_, POLLIN, MillisUntil(deadline_))) {
        spent_ = true;
        return -1;
      }
      const std::size_t want = std::min(buffer_.size(), budget_);
      ssize_t n;
      do {
        n = ::recv(sock_, buffer_.data(), want, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        spent_ = true;
        return n;
      }
      budget_ -= static_cast<std::size_t>(n);
      off_ = 0;
      size_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, size_ - off_);
    std::copy_n(buffer_.data() + off_, n, ptr);
    off_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!WaitFor(sock_, POLLOUT, static_cast<int>(limits_.write_wait.count()))) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
  const ConnectionLimits& limits_;
  Clock::time_point deadline_{};
  std::size_t budget_ = 0;
  std::array<char, 16384> buffer_{};
  std::size_t off_ = 0, size_ = 0;
  bool spent_ = false;
};

// Shuts our side, then drains what the peer is still sending for a short while,
// so that closing with unread bytes does not reset the connection before the
// peer has read our last answer.
void CloseGracefully(int sock) {
  ::shutdown(sock, SHUT_WR);
  const auto until = Clock::now() + std::chrono::seconds(1);
  std::array<char, 16384> sink{};
  std::size_t drained = 0;
  while (drained < (64u << 20) && WaitFor(sock, POLLIN, MillisUntil(until))) {
    const ssize_t n = ::recv(sock, sink.data(), sink.size(), 0);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::close(sock);
}

}  // namespace

void GuardedServer::CloseAfterAnswer(bool unread_body) {
  t_close_after_answer = true;
  t_drain_before_close = unread_body;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock, limits_);
  bool ok = false;
  bool close_now = false, drain = false;
  for (std::size_t served = 0; served < limits_.requests_per_connection; ++served) {
    if (svr_sock_ == INVALID_SOCKET) break;
    // The next request must start within the keep-alive wait.
    if (!stream.HasBuffered() && !WaitFor(sock, POLLIN, static_cast<int>(limits_.keep_alive_wait.count()))) break;
    stream.BeginRequest();
    t_close_after_answer = t_drain_before_close = false;
    bool connection_closed = false;
    const bool last = served + 1 == limits_.requests_per_connection;
    ok = process_request(stream, last || svr_sock_ == INVALID_SOCKET, connection_closed, nullptr);
    close_now = t_close_after_answer;
    drain = t_drain_before_close;
    t_close_after_answer = t_drain_before_close = false;
    if (!ok || connection_closed || close_now || stream.Spent()) break;
  }
  if (drain) {
    CloseGracefully(sock);
  } else {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
  return ok;
}

}  // namespace tolvia::shell
