#pragma once
// Errors answered by a cloud service, found through any wrapping:
//
//   if (cloud::IsErrorCode(err, "ConditionalCheckFailedException")) ...
//   if (const auto* se = cloud::AsServiceError(err)) log(se->code, se->http_status);
//
// The error text reads like "operation error DynamoDB: PutItem, https response
// error StatusCode: 400, RequestID: abc, api error ConditionalCheckFailedException:
// The conditional request failed".

#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::cloud {

struct ServiceError : base::ErrorDetail {
  std::string service;     // "DynamoDB", "CognitoIdentityProvider", ...
  std::string operation;   // "PutItem"
  std::string code;        // the error type without its namespace ("ConditionalCheckFailedException")
  std::string message;     // the service's message, may be empty
  long http_status = 0;
  std::string request_id;
  std::string body;        // the raw answer (for error types carrying data, e.g. CancellationReasons)
};

// The service error along the chain, or nullptr.
const ServiceError* AsServiceError(const base::Error& err);

// True when `err` wraps a service error with exactly this code.
bool IsErrorCode(const base::Error& err, std::string_view code);

// The code of an error answer: the x-amzn-ErrorType header or the body's
// "__type"/"code", with any namespace prefix (up to '#') and any suffix (from
// ':') removed.
std::string SanitizeErrorCode(std::string_view raw);

// True for the codes the retry policy treats as throttling or transient.
bool IsRetryableErrorCode(std::string_view code);

}  // namespace tolvia::cloud
