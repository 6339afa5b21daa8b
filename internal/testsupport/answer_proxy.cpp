/*
 * Stands between a test's HTTP client and a service on loopback, forwarding requests while it
 * delays, holds, repages or loses them as the test asks. One thread accepts connections and starts
 * a serving thread for each; a serving thread reads a request, applies the settings, sends it
 * upstream on a fresh connection, reads the whole answer and then passes it on or loses it. The
 * test's calls change settings and counters that the serving threads read under one mutex, and a
 * single condition variable wakes both held requests and waiting tests. Sockets are shut down to
 * wake the threads blocked on them, and caller sockets are closed only after the serving threads
 * have been joined. The free functions above the class handle HTTP text and DynamoDB item sizes
 * and share no state.
 */
#include "internal/testsupport/answer_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "internal/base/text.hpp"

namespace tolvia::testsupport {

namespace {

// Reads one HTTP message (head and body) from `fd` into `out`; false when the
// peer closed first. The body's length comes from Content-Length or from the
// chunked form's last chunk; without either the message has no body.
bool ReadMessage(int fd, std::string& out) {
  // The buffer keeps whatever recv delivers, so the peer must wait for its answer before it sends
  // another message on the connection.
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
    // 17 is the length of "\r\ncontent-length:". stoul skips the space after the colon and stops
    // at the line's end.
    length = std::stoul(head.substr(at + 17));
  }
  const bool chunked = head.find("transfer-encoding: chunked") != std::string::npos;
  // Content-Length wins over the chunked form. With neither, the message is complete as soon as
  // its head is.
  auto complete = [&] {
    if (length) return out.size() >= body_start + *length;
    // The search starts two bytes early, on the CRLF that ends the head, so that an empty chunked
    // body ("0\r\n\r\n" right after the head) is recognised too.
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
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return; without it SIGPIPE would end the test process.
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
    // On success the caller owns the descriptor and must close it; on failure there is nothing
    // left to close.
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
  // 15 is the length of "\r\nx-amz-target:".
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
  // The two extra bytes keep the CRLF after the last header line, so the pattern also matches when
  // "Connection: close" is that last line.
  const std::string head = base::ToLower(answer.substr(0, head_end + 2));
  const std::size_t at = head.find("\r\nconnection: close\r\n");
  if (at == std::string::npos) return answer;
  // The cut begins after the CRLF that ends the preceding line and takes the header with its own
  // CRLF, 19 bytes in all.
  return answer.substr(0, at + 2) + answer.substr(at + 2 + std::string_view("connection: close\r\n").size());
}

// ---- Paging as the cloud service does --------------------------------------

// The message's head (up to and without its blank line) and its body, a
// chunked body joined.
std::pair<std::string, std::string> HeadAndBody(const std::string& message) {
  const std::size_t head_end = message.find("\r\n\r\n");
  if (head_end == std::string::npos) return {message, ""};
  std::string head = message.substr(0, head_end);
  std::string rest = message.substr(head_end + 4);
  if (base::ToLower(head).find("transfer-encoding: chunked") == std::string::npos) return {head, rest};
  std::string body;
  std::size_t at = 0;
  // Each chunk is a hexadecimal size, CRLF, the data, CRLF. For "5\r\nhello\r\n0\r\n\r\n" the
  // first line ends at 1, the data is the five bytes from 3, and the next size line starts at 1 +
  // 2 + 5 + 2 = 10, where the 0 ends the loop.
  while (at < rest.size()) {
    const std::size_t line_end = rest.find("\r\n", at);
    if (line_end == std::string::npos) break;
    const std::size_t size = std::stoul(rest.substr(at, line_end - at), nullptr, 16);
    if (size == 0) break;
    body += rest.substr(line_end + 2, size);
    at = line_end + 2 + size + 2;
  }
  return {head, body};
}

// The request with `body` in place of its own, its length header set to it and
// no compression asked of the answer.
std::string WithBody(const std::string& head, const std::string& body) {
  std::string out;
  std::size_t at = 0;
  while (at <= head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(at, end - at);
    const std::string lower = base::ToLower(line);
    // The body was already joined, so a chunked header would misdescribe it, and the proxy parses
    // some answers as plain JSON itself, which a compressed answer would defeat. The request line
    // and the other headers go out unchanged.
    if (!lower.starts_with("content-length:") && !lower.starts_with("accept-encoding:") &&
        !lower.starts_with("transfer-encoding:")) {
      out += line + "\r\n";
    }
    at = end + 2;
  }
  return out + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The size the service gives an attribute value, in bytes.
std::size_t ValueSize(const nlohmann::json& value);

// Counts two digits to a byte, plus one byte, skipping leading zeros, the sign and the point.
// "-120.5" has four digits and gives 5 / 2 + 1 = 3; "0.05" has one and gives 2; "0" has none and
// gives 1.
std::size_t NumberSize(const std::string& text) {
  std::size_t digits = 0;
  bool leading = true;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return (digits + 1) / 2 + 1;
}

// An attribute value is an object with one key, its type, as in {"S":"abc"}. Lists and maps
// recurse, with 3 bytes for the container and 1 more for each element:
// {"L":[{"S":"ab"},{"N":"7"}]} is 3 + (1 + 2) + (1 + 2) = 9.
std::size_t ValueSize(const nlohmann::json& value) {
  if (!value.is_object() || value.empty()) return 1;
  const auto first = value.begin();
  const std::string& kind = first.key();
  const nlohmann::json& v = first.value();
  if (kind == "S") return v.is_string() ? v.get_ref<const std::string&>().size() : 0;
  if (kind == "N") return v.is_string() ? NumberSize(v.get<std::string>()) : 1;
  // Binary values arrive as base64, four characters for three bytes; padding is counted as data,
  // so the result can be up to two bytes high.
  if (kind == "B") return v.is_string() ? v.get_ref<const std::string&>().size() * 3 / 4 : 0;
  if (kind == "BOOL" || kind == "NULL") return 1;
  std::size_t size = 0;
  if (kind == "SS" || kind == "BS") {
    for (const auto& e : v) size += e.is_string() ? e.get_ref<const std::string&>().size() : 0;
    return size;
  }
  if (kind == "NS") {
    for (const auto& e : v) size += e.is_string() ? NumberSize(e.get<std::string>()) : 1;
    return size;
  }
  if (kind == "L") {
    size = 3;
    for (const auto& e : v) size += 1 + ValueSize(e);
    return size;
  }
  if (kind == "M") {
    size = 3;
    for (const auto& [name, e] : v.items()) size += 1 + name.size() + ValueSize(e);
    return size;
  }
  return 1;
}

// Attribute names count as well as values: {"PK":{"S":"a1"}} is 2 + 2 = 4 bytes.
std::size_t ItemSize(const nlohmann::json& item) {
  std::size_t size = 0;
  for (const auto& [name, value] : item.items()) size += name.size() + ValueSize(value);
  return size;
}

// The expression's "#name" and ":value" placeholders.
std::set<std::string> Placeholders(const std::string& expression) {
  std::set<std::string> out;
  for (std::size_t i = 0; i < expression.size(); ++i) {
    if (expression[i] != '#' && expression[i] != ':') continue;
    std::size_t j = i + 1;
    while (j < expression.size() && (std::isalnum(static_cast<unsigned char>(expression[j])) || expression[j] == '_')) ++j;
    if (j > i + 1) out.insert(expression.substr(i, j - i));
    // The loop's own increment then lands on the character that ended the name, so a marker
    // standing there is still seen.
    i = j - 1;
  }
  return out;
}

// How many items, from where `query` starts, the service reads for one page
// of `page_bytes`; nullopt when the rest of the key condition's items fits in
// one. Read from the service with `query` stripped of its filter, projection
// and limit; nullopt, too, when that read fails (the query then passes as it is).
std::optional<long> ItemsInOnePage(const std::string& head, nlohmann::json query, int upstream_port,
                                   std::size_t page_bytes) {
  // `query` is a copy, so what is removed here stays in the request that is finally forwarded. Its
  // ExclusiveStartKey is kept, which makes the count begin where the caller's page begins.
  for (const char* drop : {"FilterExpression", "ProjectionExpression", "Select", "Limit", "AttributesToGet",
                           "QueryFilter", "ReturnConsumedCapacity"}) {
    query.erase(drop);
  }
  // DynamoDB rejects a request that declares names or values no expression uses. With the filter
  // and projection gone, their placeholders must go too.
  const std::set<std::string> used = Placeholders(query.value("KeyConditionExpression", ""));
  for (const char* map : {"ExpressionAttributeNames", "ExpressionAttributeValues"}) {
    if (!query.contains(map)) continue;
    nlohmann::json kept = nlohmann::json::object();
    for (const auto& [k, v] : query[map].items()) {
      if (used.contains(k)) kept[k] = v;
    }
    // An empty map is rejected as well, so it is removed rather than sent.
    if (kept.empty()) {
      query.erase(map);
    } else {
      query[map] = std::move(kept);
    }
  }
  // Enough items for the budget unless they are very small (then more pages).
  query["Limit"] = std::max<std::size_t>(16, page_bytes / 100);
  std::size_t read = 0;
  long items = 0;
  // Each round reads one batch on a connection of its own. The batch limit is 10485 items for a
  // budget of 1 MB, and the floor of 16 for a budget of 1000 bytes.
  for (;;) {
    const int fd = ConnectLoopback(upstream_port);
    if (fd < 0) return std::nullopt;
    std::string answer;
    const bool answered = WriteAll(fd, WithBody(head, query.dump())) && ReadMessage(fd, answer);
    ::close(fd);
    if (!answered || answer.find(" 200 ") == std::string::npos) return std::nullopt;
    const nlohmann::json page = nlohmann::json::parse(HeadAndBody(answer).second, nullptr, false);
    if (!page.is_object()) return std::nullopt;
    for (const auto& item : page.value("Items", nlohmann::json::array())) {
      ++items;
      read += ItemSize(item);
      // The item that reaches the budget is counted in: with 1000 bytes and items of 400, the sum
      // goes 400, 800, 1200 and the answer is 3.
      if (read >= page_bytes) return items;
    }
    auto last = page.find("LastEvaluatedKey");
    // No further key means the items ran out before the budget did, so no limit has to be imposed.
    if (last == page.end() || !last->is_object() || last->empty()) return std::nullopt;
    query["ExclusiveStartKey"] = *last;
  }
}

// The Query request with the Limit of one page as the service reads it.
std::string PagedAsDynamoDB(const std::string& request, int upstream_port, std::size_t page_bytes) {
  auto [head, body] = HeadAndBody(request);
  nlohmann::json query = nlohmann::json::parse(body, nullptr, false);
  if (!query.is_object()) return request;
  const auto fit = ItemsInOnePage(head, query, upstream_port, page_bytes);
  if (!fit) return request;
  // 0 stands for a query without an integer Limit of its own.
  const long own = query.contains("Limit") && query["Limit"].is_number_integer() ? query["Limit"].get<long>() : 0;
  // The smaller limit wins: with three items to a page, a Limit of 2 leaves the request untouched
  // and a Limit of 10 becomes 3.
  if (own > 0 && own <= *fit) return request;
  query["Limit"] = *fit;
  return WithBody(head, query.dump());
}

}  // namespace

AnswerLosingProxy::AnswerLosingProxy(const std::string& upstream) {
  auto colon = upstream.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("upstream without a port: " + upstream);
  // Only the port is used, since connections to the service go to loopback whatever host is named.
  // stoi stops at the first character that is not a digit, which drops a path.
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
  // Keeps the port the system chose, so that a later Listen binds the same one and Url() stays
  // valid.
  port_ = ntohs(addr.sin_port);
  // Started last, because Accept reads listen_fd_ without the lock and needs it already listening.
  acceptor_ = std::thread([this] { Accept(); });
}

void AnswerLosingProxy::RefuseConnections() {
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Joined before the descriptor is closed, so accept cannot run on a reused number, and before
  // mu_ is taken, because Accept locks it and the join would otherwise deadlock. The proxy must be
  // listening when this is called, as there is no acceptor to join otherwise.
  acceptor_.join();
  ::close(listen_fd_);
  // Marks the proxy as not listening, for AcceptConnections and the destructor.
  listen_fd_ = -1;
  std::lock_guard lock(mu_);
  // Shut down but not closed: the serving threads still use these descriptors, and the destructor
  // closes them.
  for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
}

void AnswerLosingProxy::AcceptConnections() {
  // Does nothing while the proxy is already listening.
  if (listen_fd_ < 0) Listen();
}

AnswerLosingProxy::~AnswerLosingProxy() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock so that an acceptor which has just taken a connection sees it and closes
    // that connection instead of starting another thread.
    closing_ = true;
  }
  cv_.notify_all();  // held requests go no further
  if (listen_fd_ >= 0) {
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
  }
  {
    std::lock_guard lock(mu_);
    // Wakes the serving threads blocked in recv on their callers, which lets the joins below
    // finish.
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  }
  // No lock is held here, because the serving threads take it on their way out. The acceptor has
  // ended, so the list no longer grows.
  for (auto& t : servers_) t.join();
  // Closed only after the joins: a number freed earlier could be reused by another socket while a
  // thread still reads from it.
  for (int fd : clients_) ::close(fd);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string AnswerLosingProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void AnswerLosingProxy::LoseAnswers(const std::string& operation, Loss loss, int pass, int times) {
  std::lock_guard lock(mu_);
  // Replaces an earlier rule for the operation together with what was left of its counts.
  rules_[operation] = Rule{loss, pass, times};
}

void AnswerLosingProxy::HoldEach(std::chrono::milliseconds round_trip) {
  std::lock_guard lock(mu_);
  round_trip_ = round_trip;
}

void AnswerLosingProxy::PageAsDynamoDB(std::size_t page_bytes) {
  std::lock_guard lock(mu_);
  page_bytes_ = page_bytes;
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
  // Only the loss rules go; held requests stay held and a killed proxy stays killed.
  rules_.clear();
}

void AnswerLosingProxy::HoldRequests(const std::string& operation, int pass) {
  std::lock_guard lock(mu_);
  // The presence of the entry is what holds requests; a count of 0 holds from the next one on.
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
  // held_ counts since the proxy was built and Release does not lower it, so `n` is a running
  // total. After two minutes the answer may be below `n`, which the caller has to check.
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
  // Takes effect when a connection's next request has been read; an idle connection stays open
  // until then.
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

int AnswerLosingProxy::Arrived(const std::string& operation) const {
  std::lock_guard lock(mu_);
  auto it = arrived_.find(operation);
  return it == arrived_.end() ? 0 : it->second;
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
  // A wait that takes a stop token needs condition_variable_any. The result tells a caller whether
  // the count was reached or the wait was given up.
  cv_.wait_for(lock, stop, std::chrono::minutes(2), [&] { return lost_ >= n; });
  return lost_;
}

void AnswerLosingProxy::Accept() {
  for (;;) {
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    // Shutting the listening socket down makes accept fail, which is how this thread is told to
    // end.
    if (fd < 0) return;
    std::lock_guard lock(mu_);
    if (closing_) {
      ::close(fd);
      return;
    }
    // The descriptor is listed and its thread started under one lock, so a shutdown that walks the
    // list cannot miss a connection already being served.
    clients_.push_back(fd);
    servers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void AnswerLosingProxy::Serve(int client) {
  std::string request;
  while (ReadMessage(client, request)) {
    // Taken before any holding, so the recorded trip includes the time the proxy kept the request
    // waiting.
    const auto arrived = std::chrono::steady_clock::now();
    const std::string operation = OperationOf(request);
    std::chrono::milliseconds round_trip{0};
    std::size_t page_bytes = 0;
    std::shared_ptr<RoundTrips> trips;
    {
      std::unique_lock lock(mu_);
      // The settings are copied once for each request, so a change made meanwhile applies from the
      // next one and no lock is held during network calls.
      round_trip = round_trip_;
      page_bytes = page_bytes_;
      trips = trips_;
      if (killed_) {
        // The service is gone: nothing reaches it, nothing answers.
        lock.unlock();
        ::shutdown(client, SHUT_RDWR);
        return;
      }
      // With a pass of 1, the first request lowers the count to 0 and goes on, and the second is
      // held.
      if (auto hold = holding_.find(operation); hold != holding_.end() && hold->second > 0) {
        --hold->second;
      } else if (hold != holding_.end()) {
        ++held_;
        cv_.notify_all();
        // Release empties the map, so `hold` must not be used after this wait.
        cv_.wait(lock, [&] { return closing_ || !holding_.contains(operation); });
        if (closing_) return;
      }
      // Counted after the hold, so a request still held does not show in Arrived().
      ++arrived_[operation];
    }
    // In rounds, the request's place in its round: given up on every road
    // that ends without an answer.
    struct RoundPlace {
      // A plain pointer is enough: `trips` is declared earlier in the loop body and so outlives
      // this object.
      RoundTrips* trips;
      ~RoundPlace() {
        if (trips) trips->GiveUp();
      }
      void Ready() {
        // Clearing the pointer first keeps the destructor from also giving up a place that was
        // already reported ready.
        if (trips) std::exchange(trips, nullptr)->Ready();
      }
    } place{trips && trips->InRounds() ? trips.get() : nullptr};
    if (place.trips) place.trips->Arrive();
    if (round_trip.count() > 0) std::this_thread::sleep_for(round_trip);
    // The sizing reads go straight to the service's port, so they are neither counted, held nor
    // lost.
    if (page_bytes > 0 && operation == "Query") request = PagedAsDynamoDB(request, upstream_port_, page_bytes);
    int upstream = ConnectLoopback(upstream_port_);
    if (upstream < 0) {
      ::shutdown(client, SHUT_RDWR);
      return;
    }
    std::string answer;
    // The whole answer is read before any loss is decided, so a lost answer belongs to a request
    // the service has answered.
    const bool answered = WriteAll(upstream, request) && ReadMessage(upstream, answer);
    ::close(upstream);
    if (!answered) {
      ::shutdown(client, SHUT_RDWR);
      return;
    }
    // Comes before the loss rules, so a request whose answer is then lost still counts as ready in
    // its round.
    place.Ready();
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
        // With pass 1 and times 2, the first answer passes, the second and third are lost, and
        // later ones pass because times has reached 0. A negative times is not counted down, so
        // the loss goes on.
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
        // Counted before the 500 is sent, so a caller that has received it already finds it in
        // Lost().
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
    // Sent before the loss is counted, so a test woken by WaitForLost knows the half has been
    // handed to the socket.
    if (*loss == Loss::kHalf) (void)WriteAll(client, std::string_view(answer).substr(0, answer.size() / 2));
    {
      std::lock_guard lock(mu_);
      ++lost_;
    }
    cv_.notify_all();
    if (*loss == Loss::kDrop) {
      ::shutdown(client, SHUT_RDWR);
    } else {
      // Keeps the connection open without answering, discarding whatever the caller still sends,
      // until the caller gives up or the proxy shuts the socket down.
      DrainUntilClosed(client);
    }
    return;
  }
}

}  // namespace tolvia::testsupport
