/*
 * Finds a service error inside a wrapped error and works on its code. SanitizeErrorCode reduces a
 * raw code to its bare name, the form the exact, case-sensitive comparisons in IsErrorCode and
 * IsRetryableErrorCode need.
 */
#include "internal/cloud/errors.hpp"

#include <array>

namespace tolvia::cloud {

const ServiceError* AsServiceError(const base::Error& err) { return base::As<ServiceError>(err); }

bool IsErrorCode(const base::Error& err, std::string_view code) {
  const ServiceError* se = AsServiceError(err);
  return se != nullptr && se->code == code;
}

std::string SanitizeErrorCode(std::string_view raw) {
  // The suffix goes first, since it may hold a '#' itself: "ns#SlowDown:a#b" becomes
  // "ns#SlowDown", then "SlowDown"; the other order would leave "b".
  auto colon = raw.find(':');
  if (colon != std::string_view::npos) raw = raw.substr(0, colon);
  auto hash = raw.rfind('#');
  if (hash != std::string_view::npos) raw = raw.substr(hash + 1);
  while (!raw.empty() && (raw.front() == ' ')) raw.remove_prefix(1);
  while (!raw.empty() && (raw.back() == ' ')) raw.remove_suffix(1);
  return std::string(raw);
}

bool IsRetryableErrorCode(std::string_view code) {
  // The size must match the list: a larger one adds empty entries, and an empty code would then
  // count as retryable.
  static constexpr std::array<std::string_view, 17> kCodes = {
      // throttling
      "Throttling", "ThrottlingException", "ThrottledException", "RequestThrottledException",
      "TooManyRequestsException", "ProvisionedThroughputExceededException", "TransactionInProgressException",
      "RequestLimitExceeded", "BandwidthLimitExceeded", "LimitExceededException", "RequestThrottled",
      "SlowDown", "PriorRequestNotComplete", "EC2ThrottledException",
      // transient
      "RequestTimeout", "RequestTimeoutException", "InternalServerError"};
  for (auto c : kCodes) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace tolvia::cloud
