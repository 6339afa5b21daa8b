#include "internal/testsupport/answer_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <thread>

#include "internal/base/text.hpp"

namespace tolvia::testsupport {

namespace {

// Reads one HTTP message (head and body) from `fd` into `out`; false when the
// peer closed first. The body's length comes from Content-Length or from the
// chunked form's last chunk; without either the message has no body.
bool ReadMessage(int fd, std::string& out) {
  out.clear();
  char buf[8192];
  std::size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    head_end = out.find("\r\n\r\n");
  }
  const std::string head = base::ToLower(out.substr(0, head_end));
  const std::size_t body_start = head_end + 4;
  std::optional<std::size_t> length;
  if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
    length = std::stoul(head.substr(at + 17));
  }
  const bool chunked = head.find("transfer-encoding: chunked") != std::string::npos;
  auto complete = [&] {
    if (length) return out.size() >= body_start + *length;
    if (chunked) return out.find("\r\n0\r\n\r\n", body_start - 2) != std::string::npos;
    return true;
  };
  while (!complete()) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The operation named by the request's X-Amz-Target ("DynamoDB_20120810.PutItem"
// gives "PutItem"), or "".
std::string OperationOf(const std::string& request) {
  const std::string head = base::ToLower(request.substr(0, request.find("\r\n\r\n")));
  auto at = head.find("\r\nx-amz-target:");
  if (at == std::string::npos) return "";
  const std::size_t start = at + 15;
  const std::size_t end = head.find("\r\n", start);
  // The original spelling: the head's offsets are the request's.
  std::string target = request.substr(start, end == std::string::npos ? std::string::npos : end - start);
  while (!target.empty() && target.front() == ' ') target.erase(target.begin());
  while (!target.empty() && (target.back() == ' ' || target.back() == '\r')) target.pop_back();
  auto dot = target.rfind('.');
  return dot == std::string::npos ? target : target.substr(dot + 1);
}

// Blocks until the peer closes (or the proxy shuts the socket down).
void DrainUntilClosed(int fd) {
  char buf[4096];
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

// The answer without its "Connection: close" header line, so that the
// caller keeps the connection for its next request.
std::string KeepingTheConnection(const std::string& answer) {
  const std::size_t head_end = answer.find("\r\n\r\n");
  if (head_end == std::string::npos) return answer;
  const std::string head = base::ToLower(answer.substr(0, head_end + 2));
  const std::size_t at = head.find("\r\nconnection: close\r\n");
  if (at == std::string::npos) return answer;
  return answer.substr(0, at + 2) + answer.substr(at + 2 + std::string_view("connection: close\r\n").size());
}

}  // namespace

AnswerLosingProxy::AnswerLosingProxy(const std::string& upstream) {
  auto colon = upstream.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("upstream without a port: " + upstream);
  upstream_port_ = std::stoi(upstream.substr(colon + 1));
  Listen();
}

void AnswerLosingProxy::Listen() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port_));  // 0 the first time: any free port
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("the proxy cannot listen on loopback");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

void AnswerLosingProxy::RefuseConnections() {
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  listen_fd_ = -1;
  std::lock_guard lock(mu_);
  for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
}

void AnswerLosingProxy::AcceptConnections() {
  if (listen_fd_ < 0) Listen();
}

AnswerLosingProxy::~AnswerLosingProxy() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  cv_.notify_all();  // held requests go no further
  if (listen_fd_ >= 0) {
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
  }
  {
    std::lock_guard lock(mu_);
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : servers_) t.join();
  for (int fd : clients_) ::close(fd);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string AnswerLosingProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void AnswerLosingProxy::LoseAnswers(const std::string& operation, Loss loss, int pass, int times) {
  std::lock_guard lock(mu_);
  rules_[operation] = Rule{loss, pass, times};
}

void AnswerLosingProxy::HoldEach(std::chrono::milliseconds round_trip) {
  std::lock_guard lock(mu_);
  round_trip_ = round_trip;
}

void AnswerLosingProxy::RecordInto(std::shared_ptr<RoundTrips> trips) {
  std::lock_guard lock(mu_);
  trips_ = std::move(trips);
}

void AnswerLosingProxy::KeepCallerConnections() {
  std::lock_guard lock(mu_);
  keep_caller_connections_ = true;
}

void AnswerLosingProxy::PassAll() {
  std::lock_guard lock(mu_);
  rules_.clear();
}

void AnswerLosingProxy::HoldRequests(const std::string& operation, int pass) {
  std::lock_guard lock(mu_);
  holding_[operation] = pass;
}

void AnswerLosingProxy::Release() {
  {
    std::lock_guard lock(mu_);
    holding_.clear();
  }
  cv_.notify_all();
}

int AnswerLosingProxy::WaitForHeld(int n) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, std::chrono::minutes(2), [&] { return held_ >= n; });
  return held_;
}

int AnswerLosingProxy::WaitForForwarded(const std::string& operation, int n) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, std::chrono::minutes(2), [&] { return forwarded_[operation] >= n; });
  return forwarded_[operation];
}

void AnswerLosingProxy::Kill() {
  std::lock_guard lock(mu_);
  killed_ = true;
}

void AnswerLosingProxy::Revive() {
  std::lock_guard lock(mu_);
  killed_ = false;
}

int AnswerLosingProxy::Forwarded(const std::string& operation) const {
  std::lock_guard lock(mu_);
  auto it = forwarded_.find(operation);
  return it == forwarded_.end() ? 0 : it->second;
}

int AnswerLosingProxy::Lost() const {
  std::lock_guard lock(mu_);
  return lost_;
}

int AnswerLosingProxy::WaitForLost(int n) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, std::chrono::minutes(2), [&] { return lost_ >= n; });
  return lost_;
}

int AnswerLosingProxy::WaitForLost(int n, std::stop_token stop) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, stop, std::chrono::minutes(2), [&] { return lost_ >= n; });
  return lost_;
}

void AnswerLosingProxy::Accept() {
  for (;;) {
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    std::lock_guard lock(mu_);
    if (closing_) {
      ::close(fd);
      return;
    }
    clients_.push_back(fd);
    servers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void AnswerLosingProxy::Serve(int client) {
  std::string request;
  while (ReadMessage(client, request)) {
    const auto arrived = std::chrono::steady_clock::now();
    const std::string operation = OperationOf(request);
    std::chrono::milliseconds round_trip{0};
    std::shared_ptr<RoundTrips> trips;
    {
      std::unique_lock lock(mu_);
      round_trip = round_trip_;
      trips = trips_;
      if (killed_) {
        // The service is gone: nothing reaches it, nothing answers.
        lock.unlock();
        ::shutdown(client, SHUT_RDWR);
        return;
      }
      if (auto hold = holding_.find(operation); hold != holding_.end() && hold->second > 0) {
        --hold->second;
      } else if (hold != holding_.end()) {
        ++held_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return closing_ || !holding_.contains(operation); });
        if (closing_) return;
      }
    }
    if (round_trip.count() > 0) std::this_thread::sleep_for(round_trip);
    int upstream = ConnectLoopback(upstream_port_);
    if (upstream < 0) {
      ::shutdown(client, SHUT_RDWR);
      return;
    }
    std::string answer;
    const bool answered = WriteAll(upstream, request) && ReadMessage(upstream, answer);
    ::close(upstream);
    if (!answered) {
      ::shutdown(client, SHUT_RDWR);
      return;
    }
    std::optional<Loss> loss;
    bool keep_connection = false;
    {
      std::lock_guard lock(mu_);
      keep_connection = keep_caller_connections_;
      ++forwarded_[operation];
      if (killed_) {
        // Killed while the request was out: carried out, never answered.
        loss = Loss::kDrop;
      } else if (auto rule = rules_.find(operation); rule != rules_.end()) {
        if (rule->second.pass > 0) {
          --rule->second.pass;
        } else if (rule->second.times != 0) {
          if (rule->second.times > 0) --rule->second.times;
          loss = rule->second.loss;
        }
      }
    }
    cv_.notify_all();
    if (!loss) {
      // Recorded before the answer leaves: a request the caller sends after
      // reading it arrives later, and a caller that has its answer finds it
      // recorded.
      if (trips) trips->Record(operation, arrived, std::chrono::steady_clock::now());
      if (!WriteAll(client, keep_connection ? KeepingTheConnection(answer) : answer)) return;
      continue;
    }
    if (*loss == Loss::kServerError) {
      {
        std::lock_guard lock(mu_);
        ++lost_;
      }
      cv_.notify_all();
      static constexpr std::string_view kBody =
          R"({"__type":"InternalFailure","message":"We encountered an internal error. Please try again."})";
      const std::string fault = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/x-amz-json-1.0\r\n"
                                "x-amzn-ErrorType: InternalFailure\r\nContent-Length: " +
                                std::to_string(kBody.size()) + "\r\n\r\n" + std::string(kBody);
      if (!WriteAll(client, fault)) return;
      continue;
    }
    if (*loss == Loss::kHalf) (void)WriteAll(client, std::string_view(answer).substr(0, answer.size() / 2));
    {
      std::lock_guard lock(mu_);
      ++lost_;
    }
    cv_.notify_all();
    if (*loss == Loss::kDrop) {
      ::shutdown(client, SHUT_RDWR);
    } else {
      DrainUntilClosed(client);
    }
    return;
  }
}

}  // namespace tolvia::testsupport
