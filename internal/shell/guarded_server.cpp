#include "internal/shell/guarded_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/shell/worker_pool.hpp"

namespace tolvia::shell {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16384;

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

// Shuts our side, then drains what the peer is still sending for a short while,
// so that closing with unread bytes does not reset the connection before the
// peer has read our last answer.
void CloseGracefully(int sock) {
  ::shutdown(sock, SHUT_WR);
  const auto until = Clock::now() + std::chrono::seconds(1);
  std::array<char, kReadChunk> sink{};
  std::size_t drained = 0;
  while (drained < (64u << 20) && WaitFor(sock, POLLIN, MillisUntil(until))) {
    const ssize_t n = ::recv(sock, sink.data(), sink.size(), 0);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::close(sock);
}

void CloseAtOnce(int sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace

// One client connection: its socket and the bytes received but not yet parsed
// (the header the waiting room collected, the start of a body, a pipelined
// request).
struct GuardedServer::Connection {
  explicit Connection(int s) : sock(s) {}
  ~Connection() {
    if (sock >= 0) CloseAtOnce(sock);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Closes now (or gracefully), once.
  void Close(bool drain) {
    if (sock < 0) return;
    if (drain) {
      CloseGracefully(sock);
    } else {
      CloseAtOnce(sock);
    }
    sock = -1;
  }

  std::size_t Buffered() const { return data.size() - off; }
  const char* Begin() const { return data.data() + off; }
  void Consume(std::size_t n) {
    off += n;
    if (off == data.size()) {
      data.clear();
      off = 0;
    }
  }
  // One recv of up to kReadChunk bytes appended to the buffer.
  ssize_t Fill(int flags) {
    if (off > 0 && off * 2 > data.size()) {
      data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(off));
      off = 0;
    }
    const std::size_t old = data.size();
    data.resize(old + kReadChunk);
    ssize_t n;
    do {
      n = ::recv(sock, data.data() + old, kReadChunk, flags);
    } while (n < 0 && errno == EINTR);
    data.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    return n;
  }
  // The buffered bytes hold a whole header (the blank line that ends it).
  bool HeadComplete() const {
    const std::string_view v(Begin(), Buffered());
    return v.find("\r\n\r\n") != std::string_view::npos || v.find("\n\n") != std::string_view::npos;
  }

  int sock;
  std::vector<char> data;
  std::size_t off = 0;
  std::size_t served = 0;          // requests answered
  bool request_begun = false;      // bytes of the next request have arrived
  Clock::time_point deadline{};    // while waiting: closed when it passes
};

namespace {

// A request's stream over its connection: the buffered bytes first, then the
// socket. Reads are bounded by the request's byte budget and by progress (each
// wait at most `read_wait`, and no later than the floor rate allows); once a
// read fails every later one fails too, which ends the request.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(GuardedServer::Connection& conn, const ConnectionLimits& limits) : conn_(conn), limits_(limits) {}

  void BeginRequest() {
    start_ = Clock::now();
    consumed_ = 0;
    budget_ = limits_.request_bytes;
  }
  // True once a read failed for the budget, the rate or the peer: the parser
  // then answers 400 and would read on, so the connection must end.
  bool Spent() const { return spent_; }

  bool is_readable() const override { return conn_.Buffered() > 0 || WaitFor(conn_.sock, POLLIN, WaitMillis()); }

  // False once the peer has gone, so that a long answer (an event stream)
  // ends promptly instead of at its next write.
  bool is_writable() const override {
    pollfd p{conn_.sock, static_cast<short>(POLLOUT | POLLIN), 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      if (p.revents & (POLLHUP | POLLERR)) return false;
      char probe;
      const ssize_t n = ::recv(conn_.sock, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0) return false;
    }
    return WaitFor(conn_.sock, POLLOUT, static_cast<int>(limits_.write_wait.count()));
  }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (spent_ || consumed_ >= budget_) {
      spent_ = true;
      return -1;
    }
    if (conn_.Buffered() == 0) {
      if (!WaitFor(conn_.sock, POLLIN, WaitMillis())) {
        spent_ = true;
        return -1;
      }
      const ssize_t n = conn_.Fill(0);
      if (n <= 0) {
        spent_ = true;
        return n;
      }
    }
    const std::size_t n = std::min({size, conn_.Buffered(), budget_ - consumed_});
    std::memcpy(ptr, conn_.Begin(), n);
    conn_.Consume(n);
    consumed_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!WaitFor(conn_.sock, POLLOUT, static_cast<int>(limits_.write_wait.count()))) return -1;
    ssize_t n;
    do {
      n = ::send(conn_.sock, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(conn_.sock, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(conn_.sock, false, ip, port); }
  socket_t socket() const override { return conn_.sock; }

 private:
  // How long the next read may wait: `read_wait`, and no later than the floor
  // rate allows for what has arrived (grace of `read_wait` from the start).
  int WaitMillis() const {
    const double rate = static_cast<double>(std::max<std::size_t>(limits_.min_read_rate, 1));
    const auto earned = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(consumed_) / rate));
    const auto allowed_until = start_ + limits_.read_wait + earned;
    return std::min(MillisUntil(allowed_until), static_cast<int>(limits_.read_wait.count()));
  }

  GuardedServer::Connection& conn_;
  const ConnectionLimits& limits_;
  Clock::time_point start_{};
  std::size_t consumed_ = 0;
  std::size_t budget_ = 0;
  bool spent_ = false;
};

}  // namespace

// Connections whose next header has not arrived yet, watched by one thread.
// A connection leaves when its header is whole (to a worker), when its client
// goes, or when its wait is over (closed).
class GuardedServer::WaitingRoom {
 public:
  using Dispatch = std::function<void(std::shared_ptr<Connection>)>;

  WaitingRoom(const ConnectionLimits& limits, Dispatch dispatch)
      : limits_(limits), dispatch_(std::move(dispatch)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~WaitingRoom() {
    Close();
    if (wake_ >= 0) ::close(wake_);
  }

  void Enter(std::shared_ptr<Connection> conn) {
    {
      std::lock_guard lock(mu_);
      if (!closed_) {
        arriving_.push_back(std::move(conn));
        conn = nullptr;
      }
    }
    if (conn) return conn->Close(false);
    Wake();
  }

  // Closes every waiting connection; later arrivals are closed at once.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }

  void Loop() {
    std::vector<std::shared_ptr<Connection>> waiting;
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (closed_) break;
        for (auto& c : arriving_) waiting.push_back(std::move(c));
        arriving_.clear();
      }
      Clock::time_point next = Clock::now() + std::chrono::hours(1);
      fds.assign(1, pollfd{wake_, POLLIN, 0});
      for (const auto& c : waiting) {
        fds.push_back(pollfd{c->sock, POLLIN, 0});
        next = std::min(next, c->deadline);
      }
      const int n = ::poll(fds.data(), fds.size(), MillisUntil(next));
      if (n < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        std::uint64_t drained;
        [[maybe_unused]] const ssize_t r = ::read(wake_, &drained, sizeof drained);
      }
      const auto now = Clock::now();
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        auto& c = waiting[i];
        if (n > 0 && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t got = c->Fill(MSG_DONTWAIT);
          if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            c->Close(false);  // the client has gone
            c = nullptr;
            continue;
          }
          if (got > 0 && !c->request_begun) {
            c->request_begun = true;
            c->deadline = now + limits_.header_read_time;
          }
          if (c->HeadComplete() || c->Buffered() >= limits_.header_bytes) {
            dispatch_(std::move(c));
            c = nullptr;
            continue;
          }
        }
        if (now >= c->deadline) {
          c->Close(false);
          c = nullptr;
        }
      }
      std::erase(waiting, nullptr);
    }
    for (auto& c : waiting) c->Close(false);
    std::lock_guard lock(mu_);
    for (auto& c : arriving_) c->Close(false);
    arriving_.clear();
  }

  const ConnectionLimits& limits_;
  Dispatch dispatch_;
  int wake_;
  std::mutex mu_;
  bool closed_ = false;
  std::vector<std::shared_ptr<Connection>> arriving_;
  std::thread thread_;
};

// The listener's task queue: the worker pool and the waiting room that feeds it.
class GuardedServer::Workers : public httplib::TaskQueue {
 public:
  Workers(GuardedServer& server)
      : server_(server),
        pool_(server.limits_.workers),
        room_(server.limits_, [this](std::shared_ptr<Connection> conn) {
          pool_.enqueue([this, conn = std::move(conn)]() mutable { server_.Serve(std::move(conn)); });
        }) {
    server_.workers_.store(this);
  }
  ~Workers() override { server_.workers_.store(nullptr); }

  void enqueue(std::function<void()> fn) override { pool_.enqueue(std::move(fn)); }
  // Waiting connections close first, so that nothing new reaches the pool
  // while its workers finish what they hold.
  void shutdown() override {
    room_.Close();
    pool_.shutdown();
  }
  void Wait(std::shared_ptr<Connection> conn) { room_.Enter(std::move(conn)); }

 private:
  GuardedServer& server_;
  LastIdleFirstPool pool_;
  WaitingRoom room_;
};

GuardedServer::GuardedServer() {
  new_task_queue = [this] { return new Workers(*this); };
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::WidenBacklog() {
  const socket_t sock = svr_sock_.load();
  if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
}

void GuardedServer::CloseAfterAnswer(bool unread_body) {
  t_close_after_answer = true;
  t_drain_before_close = unread_body;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  Serve(std::make_shared<Connection>(sock));
  return true;
}

void GuardedServer::Serve(std::shared_ptr<Connection> conn) {
  GuardedStream stream(*conn, limits_);
  bool drain = false;
  for (;;) {
    if (svr_sock_ == INVALID_SOCKET || conn->served >= limits_.requests_per_connection) break;
    if (!conn->HeadComplete() && conn->Buffered() < limits_.header_bytes) {
      // What has arrived already (a new connection's request usually has).
      const ssize_t got = conn->Fill(MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
      if (!conn->HeadComplete() && conn->Buffered() < limits_.header_bytes) {
        Workers* workers = workers_.load();
        if (!workers) break;
        const auto now = Clock::now();
        conn->request_begun = conn->Buffered() > 0;
        conn->deadline = now + (conn->request_begun ? limits_.header_read_time : limits_.keep_alive_wait);
        workers->Wait(std::move(conn));
        return;
      }
    }
    stream.BeginRequest();
    t_close_after_answer = t_drain_before_close = false;
    bool connection_closed = false;
    const bool last = conn->served + 1 == limits_.requests_per_connection;
    const bool ok = process_request(stream, last || svr_sock_ == INVALID_SOCKET, connection_closed, nullptr);
    const bool close_now = t_close_after_answer;
    drain = t_drain_before_close;
    t_close_after_answer = t_drain_before_close = false;
    ++conn->served;
    conn->request_begun = false;
    if (!ok || connection_closed || close_now || stream.Spent()) break;
  }
  conn->Close(drain);
}

}  // namespace tolvia::shell
