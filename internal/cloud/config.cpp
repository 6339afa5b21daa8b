/*
 * Gathers what a service client needs to start and works out which URL it talks to. In
 * LoadDefaultConfig a given option wins over the environment, and a missing region or HTTP client
 * is an error while missing keys are not. ResolveEndpoint does not use that Config; it reads the
 * environment anew on each call.
 */
#include "internal/cloud/config.hpp"

#include "internal/base/env.hpp"

namespace tolvia::cloud {

base::Result<Config> LoadDefaultConfig(ConfigOptions options) {
  // ConfigOptions has no retry field, so retry keeps the RetryPolicy defaults.
  Config config;
  config.region = options.region;
  if (config.region.empty()) config.region = base::Getenv("AWS_REGION");
  if (config.region.empty()) config.region = base::Getenv("AWS_DEFAULT_REGION");
  if (config.region.empty()) {
    return base::Fail("cloud config: no region (set AWS_REGION or AWS_DEFAULT_REGION)");
  }

  config.credentials = options.credentials;
  if (!config.credentials) {
    Credentials keys{.access_key_id = base::Getenv("AWS_ACCESS_KEY_ID"),
                     .secret_access_key = base::Getenv("AWS_SECRET_ACCESS_KEY"),
                     .session_token = base::Getenv("AWS_SESSION_TOKEN"),
                     .expires = std::nullopt};
    // With only one half set the provider stays null and loading still succeeds, which is enough
    // for unsigned calls.
    if (!keys.access_key_id.empty() && !keys.secret_access_key.empty()) {
      config.credentials = std::make_shared<StaticCredentialsProvider>(std::move(keys));
    }
  }

  config.http = options.http ? options.http : NewHttpClient();
  if (!config.http) return base::Fail("cloud config: cannot create the HTTP client");
  return config;
}

std::string ResolveEndpoint(Service service, const std::string& region) {
  const char* env = "";
  const char* host = "";
  switch (service) {
    case Service::kDynamoDB:
      env = "AWS_ENDPOINT_URL_DYNAMODB";
      host = "dynamodb";
      break;
    case Service::kCognitoIdentityProvider:
      env = "AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER";
      host = "cognito-idp";
      break;
    case Service::kCognitoIdentity:
      env = "AWS_ENDPOINT_URL_COGNITO_IDENTITY";
      host = "cognito-identity";
      break;
    case Service::kSQS:
      env = "AWS_ENDPOINT_URL_SQS";
      host = "sqs";
      break;
  }
  std::string url = base::Getenv(env);
  if (url.empty()) url = base::Getenv("AWS_ENDPOINT_URL");
  if (!url.empty()) return url;
  // No regional host can be built without a region, so the caller gets an empty string.
  if (region.empty()) return "";
  return "https://" + std::string(host) + "." + region + ".amazonaws.com";
}

}  // namespace tolvia::cloud
