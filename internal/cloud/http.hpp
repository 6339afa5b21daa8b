#pragma once
// The HTTP client under every cloud call: libcurl with a pool of reusable
// connections, safe to share between threads.
//
//   auto http = cloud::NewHttpClient();            // 30-second time-out
//   auto resp = http->Do(ctx, {.method = "POST", .url = url, .headers = {...}, .body = b});
//
// The call's Context bounds the transfer: its deadline (capped by the client's
// time-out) is the transfer time-out, and cancelling it aborts the transfer at
// once. A transfer that the context ended fails with an error wrapping
// base::ErrCanceled() / base::ErrDeadlineExceeded(); any other failure to get
// an answer carries a TransportError detail. A failure that came before any
// byte of the request was sent (the context had ended, or ended while the
// connection was being made; nothing could connect) carries a TransportError
// with maybe_sent false, the context's error still found through it. Any HTTP
// status is a success here.
// A request goes out once per call at most: the client never sends it again by
// itself (not even on a fresh connection when a reused one broke), so that the
// caller alone decides whether a request that may have arrived is resent.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::cloud {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "POST";
  std::string url;
  Headers headers;
  std::string body;
  // Sent at most once. libcurl sends a request again by itself when a reused
  // connection closes before any answer (the peer may have carried the first
  // one out); with `once` that second send is stopped and the exchange fails
  // with a TransportError (maybe_sent).
  bool once = false;
};

struct HttpResponse {
  long status = 0;
  Headers headers;  // names in lower case, in arrival order
  std::string body;
  // How many times libcurl sent the request again by itself (see
  // HttpRequest::once): earlier sends that got no answer and may have been
  // carried out. The answer is the last send's.
  int resent = 0;

  // The first header of that name (case-insensitive), or "".
  std::string Header(std::string_view name) const;
};

// Detail of a failure to exchange a request and an answer (connection refused,
// reset, time-out of the client itself...). Retried by the cloud clients.
struct TransportError : base::ErrorDetail {
  std::string message;
  // False only when the request surely never left (no connection was ready
  // for it: resolving, connecting or the TLS handshake failed); otherwise the
  // peer may have received and carried it out.
  bool maybe_sent = true;
  // The client's own time-out ended the exchange while the request was out:
  // the peer may still be carrying it out.
  bool timed_out = false;
};

// `cause` with its text unchanged, marked as a failure that came before any
// byte of the request was sent (a TransportError with maybe_sent false).
base::Error MarkUnsent(const base::Error& cause);

class HttpClient {
 public:
  virtual ~HttpClient();
  virtual base::Result<HttpResponse> Do(const base::Context& ctx, const HttpRequest& request) = 0;
};

struct HttpClientOptions {
  std::chrono::milliseconds timeout{30000};  // upper bound of every transfer
  std::chrono::milliseconds connect_timeout{10000};
  std::size_t max_idle_connections = 16;
};

std::shared_ptr<HttpClient> NewHttpClient(HttpClientOptions options = {});

}  // namespace tolvia::cloud
