/*
 * Carries one operation to an AWS JSON service as a POST and turns the outcome into a decoded
 * answer or one described error. The first Invoke wraps the second with a JSON parser; the second
 * checks the configuration, encodes the body once, then loops over signing, sending, judging the
 * outcome and pausing. Retrying depends on MaybeSent, which reads the details an error carries,
 * and on a count of unanswered sends that the fail lambda attaches to the final error.
 */
#include "internal/cloud/transport.hpp"

#include <random>

#include "internal/cloud/errors.hpp"
#include "internal/cloud/sigv4.hpp"

namespace tolvia::cloud {

// The static is built on the first call and lives until the program ends, which lets
// JsonProtocolClient keep just a pointer to it.
const ServiceSpec& DynamoDBSpec() {
  static const ServiceSpec spec{Service::kDynamoDB, "DynamoDB", "dynamodb", "DynamoDB_20120810.",
                                "application/x-amz-json-1.0"};
  return spec;
}

const ServiceSpec& CognitoIdentityProviderSpec() {
  static const ServiceSpec spec{Service::kCognitoIdentityProvider, "Cognito Identity Provider", "cognito-idp",
                                "AWSCognitoIdentityProviderService.", "application/x-amz-json-1.1"};
  return spec;
}

const ServiceSpec& CognitoIdentitySpec() {
  static const ServiceSpec spec{Service::kCognitoIdentity, "Cognito Identity", "cognito-identity",
                                "AWSCognitoIdentityService.", "application/x-amz-json-1.1"};
  return spec;
}

const ServiceSpec& SQSSpec() {
  static const ServiceSpec spec{Service::kSQS, "SQS", "sqs", "AmazonSQS.", "application/x-amz-json-1.0"};
  return spec;
}

namespace {

// The request address: the endpoint, with "/" when it names no path.
std::string RequestUrl(const std::string& endpoint) {
  auto scheme = endpoint.find("://");
  auto path = endpoint.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? endpoint + "/" : endpoint;
}

std::chrono::milliseconds BackOff(const RetryPolicy& policy, int retry) {
  using std::chrono::milliseconds;
  long long cap = policy.max_delay.count();
  long long ceiling = policy.base_delay.count();
  // With a base of 100 ms and a maximum of 1000, retry 3 gives a ceiling of 800; retry 5 stops
  // doubling at 1600 and is cut to 1000. Stopping at the cap keeps a large retry number from
  // doubling on and on.
  for (int i = 0; i < retry && ceiling < cap; ++i) ceiling *= 2;
  ceiling = std::min(ceiling, cap);
  // A zero or negative ceiling means no pause; the distribution below needs an upper bound that is
  // not under 0.
  if (ceiling <= 0) return milliseconds(0);
  // One generator per thread, so concurrent calls need no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return milliseconds(std::uniform_int_distribution<long long>(0, ceiling)(rng));
}

struct Attempt {
  base::Result<base::Json> result;
  bool retryable = false;
};

// Builds the ServiceError detail and the error text from an answer outside 2xx. The detail keeps
// the status and the whole body, so callers can judge by fields and need not search the text.
base::Error DecodeServiceError(const ServiceSpec& spec, std::string_view operation, const HttpResponse& resp) {
  auto detail = std::make_shared<ServiceError>();
  detail->service = spec.name;
  detail->operation = std::string(operation);
  detail->http_status = resp.status;
  detail->body = resp.body;
  detail->request_id = resp.Header("x-amzn-requestid");
  if (detail->request_id.empty()) detail->request_id = resp.Header("x-amz-request-id");

  std::string body_code;
  // Parsing with exceptions off yields a discarded value for a body that is not JSON; is_object()
  // is then false and the body gives no code.
  base::Json parsed = base::Json::parse(resp.body, nullptr, false);
  if (parsed.is_object()) {
    body_code = base::JsonString(parsed, "__type");
    if (body_code.empty()) body_code = base::JsonString(parsed, "code");
    detail->message = base::JsonString(parsed, "message");
    if (detail->message.empty()) detail->message = base::JsonString(parsed, "Message");
  }
  std::string header_code = resp.Header("x-amzn-errortype");
  // The header's code wins over the body's, and an empty result becomes "UnknownError", so the
  // code is never left empty.
  detail->code = SanitizeErrorCode(!header_code.empty() ? header_code : body_code);
  if (detail->code.empty()) detail->code = "UnknownError";
  // A body that is not a JSON object, such as a proxy's HTML page, lends its first 200 bytes as
  // the message.
  if (detail->message.empty() && !parsed.is_object() && !resp.body.empty()) {
    detail->message = resp.body.substr(0, 200);
  }

  std::string text = "https response error StatusCode: " + std::to_string(resp.status);
  if (!detail->request_id.empty()) text += ", RequestID: " + detail->request_id;
  text += ", api error " + detail->code + ": " + detail->message;
  return base::Error::WithDetail(std::move(text), std::move(detail));
}

}  // namespace

std::chrono::milliseconds RetryDelay(const RetryPolicy& policy, int retry) { return BackOff(policy, retry); }

JsonProtocolClient::JsonProtocolClient(Config config, const ServiceSpec& spec, std::string endpoint)
    : config_(std::move(config)), spec_(&spec), endpoint_(std::move(endpoint)) {
  if (endpoint_.empty()) endpoint_ = ResolveEndpoint(spec.id, config_.region);
  // "http://host:port/" and "http://host:port" name the same root.
  auto scheme = endpoint_.find("://");
  auto slash = endpoint_.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (slash != std::string::npos && slash == endpoint_.size() - 1) endpoint_.pop_back();
  if (!config_.http) config_.http = NewHttpClient();
}

bool EarlierAttemptUnanswered(const base::Error& err) { return base::As<UnansweredAttempt>(err) != nullptr; }

bool MaybeSent(const base::Error& err) {
  if (!err) return false;
  // Asked first because the last error alone can mislead: a 4xx on attempt 2 says nothing about
  // attempt 1, which may have been carried out.
  if (EarlierAttemptUnanswered(err)) return true;
  // Comes before the context check, so when an error carries both, the transport's own flag
  // decides.
  if (const auto* transport = base::As<TransportError>(err)) return transport->maybe_sent;
  if (base::ContextEnded(err)) return true;
  const auto* service = AsServiceError(err);
  return service != nullptr && service->http_status >= 500;
}

base::Result<base::Json> JsonProtocolClient::Invoke(const base::Context& ctx, std::string_view operation,
                                                    const base::Json& request, Signing signing,
                                                    Resend resend) const {
  base::Json answer;
  auto parse = [&answer](std::string&& body) -> base::Status {
    if (body.empty()) {
      answer = base::Json::object();
      return base::Ok();
    }
    TOLVIA_TRY_ASSIGN(answer, base::ParseJson(body));
    return base::Ok();
  };
  TOLVIA_TRY(Invoke(ctx, operation, request, signing, parse, resend));
  return answer;
}

base::Status JsonProtocolClient::Invoke(const base::Context& ctx, std::string_view operation,
                                        const base::Json& request, Signing signing,
                                        const std::function<base::Status(std::string&& body)>& decode,
                                        Resend resend) const {
  const std::string prefix = "operation error " + std::string(spec_->name) + ": " + std::string(operation) + ", ";
  int unanswered = 0;  // earlier attempts whose request may have arrived, with no answer
  // Failures of this call leave through here, which gives them the same prefix, such as "operation
  // error SQS: SendMessage, ". The count is captured by reference, so it is read at the moment of
  // failing.
  auto fail = [&](const base::Error& cause) {
    std::string text = prefix + cause.Text();
    if (unanswered == 0) return base::Fail(base::WrapText(cause, std::move(text)));
    auto detail = std::make_shared<UnansweredAttempt>();
    detail->attempts = unanswered;
    return base::Fail(base::WrapDetail(cause, std::move(text), std::move(detail)));
  };

  if (endpoint_.empty()) return fail(base::Error::New("no endpoint: the configuration has no region"));
  if (signing == Signing::kSigned && config_.region.empty()) {
    return fail(base::Error::New("no region to sign the request with"));
  }
  if (!config_.http) return fail(base::Error::New("no HTTP client"));

  std::string body;
  try {
    // A null request is sent as "{}", and invalid UTF-8 is replaced instead of making dump throw.
    body = request.is_null() ? "{}" : request.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fail(base::Error::New(std::string("cannot encode the request: ") + e.what()));
  }
  const std::string url = RequestUrl(endpoint_);
  // A configured maximum of zero or less still gives one attempt.
  const int attempts = std::max(1, config_.retry.max_attempts);

  for (int attempt = 1;; ++attempt) {
    if (auto err = ctx.Err()) return fail(MarkUnsent(err));

    // Built anew for each attempt: credentials are fetched again and the signature takes the
    // current time, since a SigV4 signature made before a long pause may have expired.
    HttpRequest http{.method = "POST",
                     .url = url,
                     .headers = {{"Content-Type", spec_->content_type},
                                 {"X-Amz-Target", std::string(spec_->target_prefix) + std::string(operation)}},
                     .body = body,
                     .once = resend == Resend::kUnsentOnly};
    if (signing == Signing::kSigned) {
      if (!config_.credentials) return fail(base::Error::New("no credentials provider to sign the request"));
      auto creds = config_.credentials->Retrieve(ctx);
      if (!creds) return fail(MarkUnsent(base::Wrap(creds.error(), "failed to retrieve credentials")));
      SignRequest(http, *creds, config_.region, spec_->signing_name, std::chrono::system_clock::now());
    }

    base::Error err;
    bool retryable = false;
    auto resp = config_.http->Do(ctx, http);
    if (resp) unanswered += resp->resent;  // sends of libcurl's own that got no answer
    if (!resp) {
      err = resp.error();
      // An ended context is not retried. It is not marked unsent either, as the request may
      // already have been out.
      if (base::ContextEnded(err)) return fail(err);
      retryable = base::As<TransportError>(err) != nullptr;
    } else if (resp->status >= 200 && resp->status < 300) {
      auto decoded = decode(std::move(resp->body));
      // Not retried: the service has answered with success, and only reading its answer failed.
      if (!decoded) return fail(base::Wrap(decoded.error(), "failed to decode the response body"));
      return base::Ok();
    } else {
      err = DecodeServiceError(*spec_, operation, *resp);
      // A 5xx (which MaybeSent counts as possibly carried out) is retried like a lost answer.
      retryable = MaybeSent(err) || IsRetryableErrorCode(AsServiceError(err)->code);
    }
    // A lost answer, or a 5xx that may come after the request was carried out.
    if (retryable && MaybeSent(err)) {
      // Returns without counting this send, because the error itself already makes MaybeSent true
      // for the caller.
      if (resend == Resend::kUnsentOnly) return fail(err);
      // If attempt 1 gets a 503 and attempt 2 a 400, the final error is the 400 carrying attempts
      // = 1.
      ++unanswered;
    }

    if (!retryable) return fail(err);
    if (attempt >= attempts) {
      if (attempts == 1) return fail(err);
      return fail(base::Wrap(err, "exceeded maximum number of attempts, " + std::to_string(attempts)));
    }
    // Nothing is in flight during the pause, so an end here is marked unsent; earlier unanswered
    // sends still show through the count that fail attaches.
    if (auto wait_err = ctx.Wait(BackOff(config_.retry, attempt - 1))) return fail(MarkUnsent(wait_err));
  }
}

}  // namespace tolvia::cloud
