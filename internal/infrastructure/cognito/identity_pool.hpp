#pragma once
// The identity pool: the exchange of a signed-in user's ID token for temporary
// cloud keys (GetId, then GetCredentialsForIdentity, both unsigned, with the user
// pool's provider name as the login key).

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/config.hpp"

namespace tolvia::infrastructure::cognito {

// COGNITO_IDENTITY_POOL_ID; COGNITO_IDENTITY_POOL_REGION, else COGNITO_REGION;
// COGNITO_USER_POOL_ID; each falling back to the deployer's value fixed at build
// time (empty unless configured).
struct IdentityPoolConfig {
  std::string identity_pool_id;
  std::string region;
  std::string user_pool_id;
};
IdentityPoolConfig LoadIdentityPoolConfigFromEnv();

struct AWSCredentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::string session_token;
  base::Time expiration{};  // the zero time when the identity pool gave none
};

class IdentityPoolClient {
 public:
  virtual ~IdentityPoolClient();
  // Faults: "identity pool get id: %w", "identity pool get credentials: %w",
  // "identity pool: empty credentials response".
  virtual base::Result<AWSCredentials> GetCredentials(const base::Context& ctx, const std::string& id_token) = 0;
};

// The identity-pool service operations (the service's own JSON objects).
class IdentityPoolAPI {
 public:
  virtual ~IdentityPoolAPI();
  virtual base::Result<nlohmann::json> GetId(const base::Context& ctx, const nlohmann::json& in) = 0;
  virtual base::Result<nlohmann::json> GetCredentialsForIdentity(const base::Context& ctx, const nlohmann::json& in) = 0;
};

// "cognito-idp.<region>.amazonaws.com/<user pool id>": the user pool's issuer
// without its scheme. The region is the one the user-pool id names
// ("us-east-1_abc"), else `fallback_region`.
std::string UserPoolProviderName(const std::string& user_pool_id, const std::string& fallback_region);

// The identity-pool operations over the cloud client with the given configuration.
std::shared_ptr<IdentityPoolAPI> NewCloudIdentityPoolAPI(cloud::Config config);

// The exchange over a given service client.
std::shared_ptr<IdentityPoolClient> NewIdentityPoolClientWithAPI(std::shared_ptr<IdentityPoolAPI> api,
                                                                 IdentityPoolConfig config);

// The exchange over a cloud configuration of its own: the identity pool's region
// and no credentials, so its calls travel unsigned. Fails with
// "identity pool: load AWS config: %w".
base::Result<std::shared_ptr<IdentityPoolClient>> NewIdentityPoolClient(const base::Context& ctx,
                                                                        std::string identity_pool_id,
                                                                        std::string region,
                                                                        std::string user_pool_id);

}  // namespace tolvia::infrastructure::cognito
