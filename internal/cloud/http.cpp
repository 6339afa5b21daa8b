#include "internal/cloud/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <vector>

#include "internal/base/text.hpp"

namespace tolvia::cloud {

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (base::EqualFold(n, name)) return v;
  }
  return "";
}

HttpClient::~HttpClient() = default;

namespace {

// How often a running transfer looks at its context.
constexpr int kPollMillis = 20;

// One reusable transfer: a multi handle (which owns the connection cache) with
// its easy handle. Kept whole in the pool so connections survive between calls.
struct Slot {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  ~Slot() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

struct Transfer {
  HttpResponse response;
  bool once = false;
  int sends = 0;     // requests handed to a connection
  bool stopped = false;  // a second send was stopped (once)
};

// Called by libcurl right before each send of the request on a connection:
// more than one call means libcurl is sending it again by itself.
int OnPrereq(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (++t->sends > 1 && t->once) {
    t->stopped = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Room for a body of the announced length at once, and for the padding a JSON
// parser reads past a text's end (so the answer is neither grown piece by piece
// nor copied again to be parsed). A length beyond what one answer of ours holds
// is left to grow as it comes.
void ReserveBody(HttpResponse& response, std::string_view length) {
  constexpr std::size_t kMostReserved = 16 << 20;
  constexpr std::size_t kParserPadding = 64;
  std::size_t bytes = 0;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bytes);
  if (ec != std::errc() || end != length.data() + length.size() || bytes > kMostReserved) return;
  response.body.reserve(bytes + kParserPadding);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->response.body.append(data, size * count);
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or "100 Continue"): forget earlier headers.
    t->response.headers.clear();
    return size * count;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    t->response.headers.emplace_back(base::ToLower(base::TrimSpace(line.substr(0, colon))),
                                     base::TrimSpace(line.substr(colon + 1)));
    if (t->response.headers.back().first == "content-length") ReserveBody(t->response, t->response.headers.back().second);
  }
  return size * count;
}

base::Error TransportFailure(std::string message, bool maybe_sent = true, bool timed_out = false) {
  auto detail = std::make_shared<TransportError>();
  detail->message = message;
  detail->maybe_sent = maybe_sent;
  detail->timed_out = timed_out;
  return base::Error::WithDetail("https request failed: " + message, std::move(detail));
}

}  // namespace

base::Error MarkUnsent(const base::Error& cause) {
  auto detail = std::make_shared<TransportError>();
  detail->message = cause.Text();
  detail->maybe_sent = false;
  return base::WrapDetail(cause, cause.Text(), std::move(detail));
}

namespace {

// The library and its TLS library are set up before the first connection, not when a
// client is made: a program that has made none yet (the window before anyone signs in)
// holds none of their tables.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientOptions options) : options_(options) {}

  ~CurlHttpClient() override {
    std::lock_guard lock(mu_);
    idle_.clear();
  }

  base::Result<HttpResponse> Do(const base::Context& ctx, const HttpRequest& request) override {
    if (auto err = ctx.Err()) return base::Fail(MarkUnsent(err));

    // The transfer time-out: the client's own, or less when the context ends sooner.
    auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(options_.timeout);
    bool timeout_from_context = false;
    if (auto remaining = ctx.Remaining()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*remaining);
      if (left.count() <= 0) return base::Fail(MarkUnsent(base::ErrDeadlineExceeded()));
      if (left < timeout) {
        timeout = left;
        timeout_from_context = true;
      }
    }

    std::unique_ptr<Slot> slot = Acquire();
    if (!slot) return base::Fail(TransportFailure("cannot create a transfer handle", false));

    Transfer transfer;
    CURL* easy = slot->easy;
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    transfer.once = request.once;
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnPrereq);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(timeout, options_.connect_timeout).count()));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (request.method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      if (!request.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      }
    }

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    base::Error ended;  // set when the context ended the transfer
    CURLcode result = CURLE_OK;
    if (curl_multi_add_handle(slot->multi, easy) != CURLM_OK) {
      curl_slist_free_all(headers);
      return base::Fail(TransportFailure("cannot start the transfer", false));
    }
    for (;;) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(slot->multi, &running);
      if (mc != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int queued = 0;
        result = CURLE_FAILED_INIT;
        while (CURLMsg* msg = curl_multi_info_read(slot->multi, &queued)) {
          if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
        }
        break;
      }
      if (auto err = ctx.Err()) {
        ended = err;
        break;
      }
      curl_multi_poll(slot->multi, nullptr, 0, kPollMillis, nullptr);
      if (auto err = ctx.Err()) {
        ended = err;
        break;
      }
    }
    curl_multi_remove_handle(slot->multi, easy);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    // Until a connection was ready for it (resolving, connecting, the TLS
    // handshake) nothing of the request reached the peer.
    const bool unsent = transfer.sends == 0;
    if (ended) {
      // The connection may be mid-answer: do not hand it to the next call.
      return base::Fail(unsent ? MarkUnsent(ended) : ended);
    }
    if (result == CURLE_OPERATION_TIMEDOUT && timeout_from_context) {
      Release(std::move(slot));
      return base::Fail(unsent ? MarkUnsent(base::ErrDeadlineExceeded()) : base::ErrDeadlineExceeded());
    }
    if (transfer.stopped) {
      Release(std::move(slot));
      return base::Fail(TransportFailure("connection closed without an answer; not sent again"));
    }
    if (result != CURLE_OK) {
      Release(std::move(slot));
      return base::Fail(
          TransportFailure(curl_easy_strerror(result), !unsent, !unsent && result == CURLE_OPERATION_TIMEDOUT));
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    transfer.response.resent = std::max(0, transfer.sends - 1);
    Release(std::move(slot));
    return std::move(transfer.response);
  }

 private:
  std::unique_ptr<Slot> Acquire() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        auto slot = std::move(idle_.back());
        idle_.pop_back();
        return slot;
      }
    }
    GlobalInit();
    auto slot = std::make_unique<Slot>();
    slot->multi = curl_multi_init();
    slot->easy = curl_easy_init();
    if (!slot->multi || !slot->easy) return nullptr;
    return slot;
  }

  void Release(std::unique_ptr<Slot> slot) {
    std::lock_guard lock(mu_);
    if (idle_.size() < options_.max_idle_connections) idle_.push_back(std::move(slot));
  }

  HttpClientOptions options_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Slot>> idle_;
};

}  // namespace

std::shared_ptr<HttpClient> NewHttpClient(HttpClientOptions options) {
  return std::make_shared<CurlHttpClient>(options);
}

}  // namespace tolvia::cloud
