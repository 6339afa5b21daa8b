/*
 * Trades a user's ID token for temporary AWS keys in two service calls: GetId turns the token into
 * an identity id, then GetCredentialsForIdentity turns that id and the same token into keys. The
 * exchange works against the abstract IdentityPoolAPI, so a caller can supply its own service
 * client, while CloudIdentityPoolAPI forwards to the cloud client. NewIdentityPoolClient joins the
 * two over one loaded configuration, which settles the region for both.
 */
#include "internal/infrastructure/cognito/identity_pool.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "internal/base/json.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/config.hpp"
#include "internal/infrastructure/cognito/setting.hpp"

#ifndef TOLVIA_COGNITO_DEFAULT_IDENTITY_POOL_ID
#define TOLVIA_COGNITO_DEFAULT_IDENTITY_POOL_ID ""
#endif
#ifndef TOLVIA_COGNITO_DEFAULT_IDENTITY_POOL_REGION
#define TOLVIA_COGNITO_DEFAULT_IDENTITY_POOL_REGION ""
#endif
#ifndef TOLVIA_COGNITO_DEFAULT_USER_POOL_ID
#define TOLVIA_COGNITO_DEFAULT_USER_POOL_ID ""
#endif

namespace tolvia::infrastructure::cognito {

IdentityPoolClient::~IdentityPoolClient() = default;
IdentityPoolAPI::~IdentityPoolAPI() = default;

namespace {

// Holds the exchange. Nothing is cached: a successful GetCredentials makes both round trips, and
// it only reads the members, so concurrent calls share nothing here but the service client.
class IdentityPoolClientImpl final : public IdentityPoolClient {
 public:
  IdentityPoolClientImpl(std::shared_ptr<IdentityPoolAPI> api, IdentityPoolConfig config)
      : api_(std::move(api)), config_(std::move(config)) {}

  base::Result<AWSCredentials> GetCredentials(const base::Context& ctx, const std::string& id_token) override {
    // The constructor accepts a null service client, so the gap is reported here, at the first
    // use.
    if (!api_) return base::Fail("identity pool: service client not configured");
    // The login key names the user pool that issued the token. Both calls get the same map,
    // because the second one has to prove the login again for the identity it asks about.
    const base::Json logins{{UserPoolProviderName(config_.user_pool_id, config_.region), id_token}};
    auto id = api_->GetId(ctx, {{"IdentityPoolId", config_.identity_pool_id}, {"Logins", logins}});
    if (!id) return base::Fail(base::Wrap(id.error(), "identity pool get id"));
    auto answer = api_->GetCredentialsForIdentity(
        ctx, {{"IdentityId", base::JsonString(*id, "IdentityId")}, {"Logins", logins}});
    if (!answer) return base::Fail(base::Wrap(answer.error(), "identity pool get credentials"));
    auto creds = answer->find("Credentials");
    // The end check has to come first, since dereferencing the end iterator would be undefined.
    if (creds == answer->end() || !creds->is_object()) {
      return base::Fail("identity pool: empty credentials response");
    }
    AWSCredentials result;
    result.access_key_id = base::JsonString(*creds, "AccessKeyId");
    result.secret_access_key = base::JsonString(*creds, "SecretKey");
    result.session_token = base::JsonString(*creds, "SessionToken");
    auto expiration = creds->find("Expiration");
    if (expiration != creds->end() && expiration->is_number()) {
      const double seconds = expiration->get<double>();
      // A missing, non-numeric, zero, negative, non-finite or too large value (1e11 seconds and
      // up) does not fail the exchange: the keys are still returned, with the expiration left at
      // the zero time.
      if (std::isfinite(seconds) && seconds > 0 && seconds < 1e11) {
        result.expiration = base::Time{} + std::chrono::duration_cast<base::Time::duration>(
                                               std::chrono::duration<double>(seconds));
      }
    }
    return result;
  }

 private:
  std::shared_ptr<IdentityPoolAPI> api_;
  IdentityPoolConfig config_;
};

// Passes requests and answers through unchanged, so the JSON field names are those the exchange
// above writes and reads.
class CloudIdentityPoolAPI final : public IdentityPoolAPI {
 public:
  explicit CloudIdentityPoolAPI(cloud::Config config) : client_(std::move(config)) {}
  base::Result<base::Json> GetId(const base::Context& ctx, const base::Json& in) override {
    return client_.GetId(ctx, in);
  }
  base::Result<base::Json> GetCredentialsForIdentity(const base::Context& ctx, const base::Json& in) override {
    return client_.GetCredentialsForIdentity(ctx, in);
  }

 private:
  cloud::CognitoIdentityClient client_;
};

}  // namespace

IdentityPoolConfig LoadIdentityPoolConfigFromEnv() {
  IdentityPoolConfig config;
  config.identity_pool_id = FirstSet({"COGNITO_IDENTITY_POOL_ID"}, TOLVIA_COGNITO_DEFAULT_IDENTITY_POOL_ID);
  config.region =
      FirstSet({"COGNITO_IDENTITY_POOL_REGION", "COGNITO_REGION"}, TOLVIA_COGNITO_DEFAULT_IDENTITY_POOL_REGION);
  config.user_pool_id = FirstSet({"COGNITO_USER_POOL_ID"}, TOLVIA_COGNITO_DEFAULT_USER_POOL_ID);
  return config;
}

// For "us-east-1_abc" the region is the part before the first underscore, giving
// "cognito-idp.us-east-1.amazonaws.com/us-east-1_abc". An id with no underscore, or one that
// starts with it ("_abc"), takes the fallback. The id's own region goes first because a user pool
// may live in another region than the identity pool.
std::string UserPoolProviderName(const std::string& user_pool_id, const std::string& fallback_region) {
  const std::size_t underscore = user_pool_id.find('_');
  const std::string region =
      underscore != std::string::npos && underscore > 0 ? user_pool_id.substr(0, underscore) : fallback_region;
  return "cognito-idp." + region + ".amazonaws.com/" + user_pool_id;
}

std::shared_ptr<IdentityPoolClient> NewIdentityPoolClientWithAPI(std::shared_ptr<IdentityPoolAPI> api,
                                                                 IdentityPoolConfig config) {
  return std::make_shared<IdentityPoolClientImpl>(std::move(api), std::move(config));
}

std::shared_ptr<IdentityPoolAPI> NewCloudIdentityPoolAPI(cloud::Config config) {
  return std::make_shared<CloudIdentityPoolAPI>(std::move(config));
}

base::Result<std::shared_ptr<IdentityPoolClient>> NewIdentityPoolClient(const base::Context& ctx,
                                                                        std::string identity_pool_id,
                                                                        std::string region,
                                                                        std::string user_pool_id) {
  (void)ctx;
  auto loaded = cloud::LoadDefaultConfig({.region = region, .credentials = nullptr, .http = nullptr});
  if (!loaded) return base::Fail(base::Wrap(loaded.error(), "identity pool: load AWS config"));
  cloud::Config config = std::move(*loaded);
  config.credentials = nullptr;  // anonymous: the identity-pool calls are unsigned
  // Takes the region from the loaded configuration, not from the argument, so the provider name's
  // fallback and the service client agree. It must be built before the next line moves `config`
  // away.
  IdentityPoolConfig pool{std::move(identity_pool_id), config.region, std::move(user_pool_id)};
  return NewIdentityPoolClientWithAPI(NewCloudIdentityPoolAPI(std::move(config)), std::move(pool));
}

}  // namespace tolvia::infrastructure::cognito
