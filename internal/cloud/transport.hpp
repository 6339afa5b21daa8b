#pragma once
// The AWS JSON protocol: one POST per operation to the service endpoint with
// X-Amz-Target "<prefix><Operation>" and Content-Type application/x-amz-json-1.x,
// signed with SigV4 or sent unsigned, retried by the configured policy, with
// error answers decoded into ServiceError. Used by the service clients; other
// code normally uses those.

#include <functional>
#include <string>
#include <string_view>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/json.hpp"
#include "internal/cloud/config.hpp"

namespace tolvia::cloud {

struct ServiceSpec {
  Service id;
  const char* name;            // in error texts: "DynamoDB"
  const char* signing_name;    // "dynamodb"
  const char* target_prefix;   // "DynamoDB_20120810."
  const char* content_type;    // "application/x-amz-json-1.0"
};

const ServiceSpec& DynamoDBSpec();
const ServiceSpec& CognitoIdentityProviderSpec();
const ServiceSpec& CognitoIdentitySpec();
const ServiceSpec& SQSSpec();

enum class Signing { kSigned, kUnsigned };

// Whether a call is sent again after a fault that may have followed its
// arrival: no answer, or a 5xx answer (which the service may give after it
// carried the request out).
enum class Resend {
  kAlways,      // retried: reads, and writes whose outcome the caller judges (the final error then
                // carries UnansweredAttempt, so the caller reads back)
  kUnsentOnly,  // only a fault that kept the request from leaving; a request that may have reached
                // the service is not sent twice (a queued message would be queued again), by this
                // loop nor by the HTTP client's own resend on a reused connection (HttpRequest::once)
};

// Detail of the final error of a call when an earlier attempt of it got no
// answer, or a 5xx answer, after its request may have reached the service: what
// the service answered last may be about that attempt's effect (a create
// refused because the first attempt stored it).
struct UnansweredAttempt : base::ErrorDetail {
  int attempts = 0;  // such sends (the HTTP client's own resends included)
};

// True when `err` carries UnansweredAttempt along its chain.
bool EarlierAttemptUnanswered(const base::Error& err);

// The one rule of whether a failed call may have been carried out by the
// service: true when some attempt of it went out and got no answer or a 5xx
// answer (an earlier attempt, or the last one: a lost answer, a context that
// ended while the request was out, a 5xx); false when the service refused it
// outright (a 4xx answer) or when nothing of it ever left (connection refused,
// a context that ended before the first send, credentials not found).
bool MaybeSent(const base::Error& err);

// The pause before retry number `retry` (0 first) under `policy`: a random
// share of the base delay doubled per retry, capped at the policy's maximum.
// Callers that retry on their own (e.g. a cancelled transaction) use it too.
std::chrono::milliseconds RetryDelay(const RetryPolicy& policy, int retry);

class JsonProtocolClient {
 public:
  // `endpoint` empty: resolved from the environment / region (see config.hpp).
  JsonProtocolClient(Config config, const ServiceSpec& spec, std::string endpoint = "");

  // Sends `request` (a JSON object) as `operation`; answers the decoded JSON
  // answer (an empty object for an empty body).
  base::Result<base::Json> Invoke(const base::Context& ctx, std::string_view operation,
                                  const base::Json& request, Signing signing,
                                  Resend resend = Resend::kAlways) const;
  // The same, handing a successful answer's body (empty when there is none) to
  // `decode` instead of parsing it as JSON; a refusal of `decode` fails the call
  // as an answer that could not be decoded.
  base::Status Invoke(const base::Context& ctx, std::string_view operation, const base::Json& request,
                      Signing signing, const std::function<base::Status(std::string&& body)>& decode,
                      Resend resend = Resend::kAlways) const;

  const std::string& endpoint() const { return endpoint_; }
  const Config& config() const { return config_; }

 private:
  Config config_;
  const ServiceSpec* spec_;
  std::string endpoint_;
};

}  // namespace tolvia::cloud
