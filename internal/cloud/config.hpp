#pragma once
// The shared cloud configuration: region, credentials provider, HTTP client and
// retry policy. Built once by the composition root and copied into each service
// client (copies share the provider and the HTTP client).
//
//   auto cfg = cloud::LoadDefaultConfig({.region = region, .credentials = provider});
//   if (cfg) { cloud::DynamoDBClient ddb(*cfg); ... }
//
// Endpoints: a service client uses, in this order, the endpoint given to its
// constructor, AWS_ENDPOINT_URL_<SERVICE> (DYNAMODB, COGNITO_IDENTITY_PROVIDER,
// COGNITO_IDENTITY, SQS), AWS_ENDPOINT_URL, then the service's regional endpoint.

#include <chrono>
#include <memory>
#include <string>

#include "internal/base/error.hpp"
#include "internal/cloud/credentials.hpp"
#include "internal/cloud/http.hpp"

namespace tolvia::cloud {

// The standard retry policy: throttling codes, HTTP 5xx and transport faults
// are tried again, with exponential back-off and full jitter (a random wait in
// [0, min(max_delay, base_delay * 2^retry)]); condition failures, validation
// errors and every other answer are returned at once.
struct RetryPolicy {
  int max_attempts = 3;  // including the first; 1 disables retries
  std::chrono::milliseconds base_delay{100};
  std::chrono::milliseconds max_delay{2000};
};

struct Config {
  std::string region;
  std::shared_ptr<CredentialsProvider> credentials;  // null: signed calls fail
  std::shared_ptr<HttpClient> http;                  // null: the client makes its own (30 s)
  RetryPolicy retry;
};

struct ConfigOptions {
  std::string region;                                // empty: AWS_REGION, else AWS_DEFAULT_REGION
  std::shared_ptr<CredentialsProvider> credentials;  // null: static keys from the environment
  std::shared_ptr<HttpClient> http;                  // null: NewHttpClient() with a 30 s time-out
};

// Fills what `options` leaves open from the environment: the region from
// AWS_REGION / AWS_DEFAULT_REGION, and static keys from AWS_ACCESS_KEY_ID,
// AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN when both keys are set (no
// provider otherwise). Fails when no region can be found.
base::Result<Config> LoadDefaultConfig(ConfigOptions options = {});

enum class Service { kDynamoDB, kCognitoIdentityProvider, kCognitoIdentity, kSQS };

// The endpoint of `service` from the environment (per-service variable, then
// AWS_ENDPOINT_URL), else its regional default (e.g.
// "https://dynamodb.us-east-1.amazonaws.com"). No trailing slash is added.
std::string ResolveEndpoint(Service service, const std::string& region);

}  // namespace tolvia::cloud
