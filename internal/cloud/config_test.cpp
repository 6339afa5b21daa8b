/*
 * Checks how endpoints, region and keys are chosen between explicit arguments and environment
 * variables, and how credentials expire, are handed out and are parsed. The configuration tests
 * set variables through ScopedEnv, whose destructor puts the earlier values back, so one test's
 * settings do not leak into the next. The environment belongs to the whole process, so these tests
 * must not run on parallel threads within it.
 */
#include "internal/cloud/config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "internal/base/env.hpp"
#include "internal/cloud/cognito.hpp"

namespace tolvia::cloud {
namespace {

// Sets (or unsets, for nullopt) variables for one scope and restores them after.
class ScopedEnv {
 public:
  // Each old value is saved before it is overwritten. Map keys are unique, so a name is saved just
  // once and the saved value is the one from before this scope.
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      saved_[name] = base::LookupEnv(name);
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // Scopes may be nested: C++ destroys locals in reverse order, so an inner scope first gives back
  // what the outer one had set, then the outer one restores the original.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  // An entry without a value stands for a variable that was not set, and makes the destructor
  // unset it rather than leave it empty.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Unsets the endpoint variables that ResolveEndpoint reads, so settings on the developer's machine
// cannot change the expected URLs.
const std::map<std::string, std::optional<std::string>> kNoEndpoints = {
    {"AWS_ENDPOINT_URL", std::nullopt},
    {"AWS_ENDPOINT_URL_DYNAMODB", std::nullopt},
    {"AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", std::nullopt},
    {"AWS_ENDPOINT_URL_COGNITO_IDENTITY", std::nullopt},
    {"AWS_ENDPOINT_URL_SQS", std::nullopt}};

// Walks the order of precedence with a fixed region, one table row per rule. A row lists only the
// variables it needs; the others are unset.
TEST(Config, EndpointsFollowServiceThenGeneralThenRegionalDefault) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    Service service;
    const char* want;
  };
  std::vector<Case> cases = {
      {"regional dynamodb", {}, Service::kDynamoDB, "https://dynamodb.eu-west-1.amazonaws.com"},
      {"regional user pool", {}, Service::kCognitoIdentityProvider, "https://cognito-idp.eu-west-1.amazonaws.com"},
      {"regional identity pool", {}, Service::kCognitoIdentity, "https://cognito-identity.eu-west-1.amazonaws.com"},
      {"regional sqs", {}, Service::kSQS, "https://sqs.eu-west-1.amazonaws.com"},
      {"general", {{"AWS_ENDPOINT_URL", "http://127.0.0.1:5000"}}, Service::kSQS, "http://127.0.0.1:5000"},
      {"per service wins",
       {{"AWS_ENDPOINT_URL", "http://general"}, {"AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", "http://idp"}},
       Service::kCognitoIdentityProvider, "http://idp"},
      {"another service's variable is ignored",
       {{"AWS_ENDPOINT_URL", "http://general"}, {"AWS_ENDPOINT_URL_DYNAMODB", "http://ddb"}},
       Service::kCognitoIdentity, "http://general"},
      {"empty counts as unset", {{"AWS_ENDPOINT_URL_SQS", ""}}, Service::kSQS, "https://sqs.eu-west-1.amazonaws.com"},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output, since the rows share one EXPECT_EQ.
    SCOPED_TRACE(c.name);
    // This must come before the row's own variables; in the opposite order it would wipe them, and
    // the "general" row would get the regional SQS URL.
    ScopedEnv clear(kNoEndpoints);
    ScopedEnv env(c.env);
    EXPECT_EQ(ResolveEndpoint(c.service, "eu-west-1"), c.want);
  }
}

TEST(Config, ClientEndpointGivenExplicitlyWinsOverTheEnvironment) {
  // The service's own variable is unset because it would win over AWS_ENDPOINT_URL and spoil the
  // second check.
  ScopedEnv env({{"AWS_ENDPOINT_URL", "http://from-env:1"}, {"AWS_ENDPOINT_URL_COGNITO_IDENTITY", std::nullopt}});
  Config config{.region = "us-east-1", .credentials = nullptr, .http = nullptr, .retry = {}};
  // The trailing slash is given on purpose: endpoint() is expected to report the URL without it.
  EXPECT_EQ(CognitoIdentityClient(config, "http://explicit:2/").endpoint(), "http://explicit:2");
  EXPECT_EQ(CognitoIdentityClient(config).endpoint(), "http://from-env:1");
}

TEST(Config, LoadDefaultConfigReadsRegionAndStaticKeys) {
  // Both region variables are set to different values, so the us-east-2 check proves that
  // AWS_REGION is read first.
  ScopedEnv env({{"AWS_REGION", "us-east-2"},
                 {"AWS_DEFAULT_REGION", "eu-west-3"},
                 {"AWS_ACCESS_KEY_ID", "AKID"},
                 {"AWS_SECRET_ACCESS_KEY", "SECRET"},
                 {"AWS_SESSION_TOKEN", "TOKEN"}});
  auto config = LoadDefaultConfig();
  ASSERT_TRUE(config.has_value()) << config.error().Text();
  EXPECT_EQ(config->region, "us-east-2");
  ASSERT_NE(config->http, nullptr);
  ASSERT_NE(config->credentials, nullptr);
  auto keys = config->credentials->Retrieve(base::Background());
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(keys->access_key_id, "AKID");
  EXPECT_EQ(keys->secret_access_key, "SECRET");
  EXPECT_EQ(keys->session_token, "TOKEN");
  EXPECT_FALSE(keys->expires.has_value());

  // Options win over the environment.
  auto mine = std::make_shared<StaticCredentialsProvider>(
      Credentials{.access_key_id = "X", .secret_access_key = "Y", .session_token = "", .expires = std::nullopt});
  // The variables above are still in force here, so getting sa-east-1 and the caller's provider
  // shows that options take precedence.
  auto given = LoadDefaultConfig({.region = "sa-east-1", .credentials = mine, .http = nullptr});
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->region, "sa-east-1");
  // Compares pointers: the config must share the caller's provider, not hold a new one with equal
  // keys.
  EXPECT_EQ(given->credentials, mine);
}

TEST(Config, LoadDefaultConfigFallbacks) {
  {
    ScopedEnv env({{"AWS_REGION", std::nullopt},
                   {"AWS_DEFAULT_REGION", "eu-west-3"},
                   {"AWS_ACCESS_KEY_ID", "AKID"},
                   {"AWS_SECRET_ACCESS_KEY", std::nullopt}});
    auto config = LoadDefaultConfig();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->region, "eu-west-3");
    EXPECT_EQ(config->credentials, nullptr);  // half a key pair is no key pair
  }
  {
    // An empty AWS_REGION counts as unset, so the search moves on to the second variable and then
    // fails.
    ScopedEnv env({{"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", std::nullopt}});
    auto config = LoadDefaultConfig();
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().Text(), "cloud config: no region (set AWS_REGION or AWS_DEFAULT_REGION)");
  }
}

TEST(Credentials, ExpiryAndProviders) {
  auto now = std::chrono::system_clock::now();
  Credentials keys{.access_key_id = "a", .secret_access_key = "b", .session_token = "", .expires = std::nullopt};
  EXPECT_FALSE(keys.Expired(now));
  keys.expires = now + std::chrono::seconds(1);
  EXPECT_FALSE(keys.Expired(now));
  // The expiry instant itself counts as expired: with expires at now + 1 s, keys are good at now
  // and stale at exactly now + 1 s.
  EXPECT_TRUE(keys.Expired(now + std::chrono::seconds(1)));

  StaticCredentialsProvider empty(Credentials{});
  EXPECT_FALSE(empty.Retrieve(base::Background()).has_value());
  // A null callback must give an error result instead of an exception from calling an empty
  // std::function.
  FuncCredentialsProvider none(nullptr);
  EXPECT_FALSE(none.Retrieve(base::Background()).has_value());
}

// The half second in Expiration checks that fractions survive; a parser that cut to whole seconds
// would give 1700000000000 ms.
TEST(Credentials, ParseIdentityCredentials) {
  auto parsed = ParseIdentityCredentials(base::Json::parse(
      R"({"IdentityId":"id","Credentials":{"AccessKeyId":"AK","SecretKey":"SK","SessionToken":"ST",)"
      R"("Expiration":1700000000.5}})"));
  ASSERT_TRUE(parsed.has_value()) << parsed.error().Text();
  EXPECT_EQ(parsed->access_key_id, "AK");
  EXPECT_EQ(parsed->secret_access_key, "SK");
  EXPECT_EQ(parsed->session_token, "ST");
  ASSERT_TRUE(parsed->expires.has_value());
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(parsed->expires->time_since_epoch()).count(),
            1700000000500);

  EXPECT_FALSE(ParseIdentityCredentials(base::Json::parse(R"({"IdentityId":"id"})")).has_value());
  // An access key without its secret is refused as a whole, not returned half filled.
  EXPECT_FALSE(
      ParseIdentityCredentials(base::Json::parse(R"({"Credentials":{"AccessKeyId":"AK"}})")).has_value());
}

}  // namespace
}  // namespace tolvia::cloud
