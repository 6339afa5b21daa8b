#pragma once
// CognitoVerifier decides whether an ID token of the user pool is genuine and
// current: RS256 signature with the pool's published key set (kept in a cache
// that refreshes itself in the background), issuer, time claims with a 5-minute
// skew, audience = the app client, an ID token ("token_use" "id"), and a first role group of "admin" or
// "treasurer". Safe for concurrent use.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::infrastructure::cognito {

class JWKSCache;

// "token expired", "invalid token signature", "invalid token issuer",
// "invalid token audience", "invalid token use", "invalid staff role"; compared
// by identity.
const base::Error& ErrTokenExpired();
const base::Error& ErrInvalidTokenSignature();
const base::Error& ErrInvalidTokenIssuer();
const base::Error& ErrInvalidTokenAudience();
const base::Error& ErrInvalidTokenUse();
const base::Error& ErrInvalidTokenRole();

inline constexpr std::chrono::minutes kTokenClockSkew{5};
inline constexpr std::chrono::hours kDefaultJWKSRefresh{1};

struct Claims {
  std::string subject;    // "sub"
  std::string email;      // "email" when it is a text
  std::string tenant_id;  // "custom:tenant_id" when it is a text
  domain::entity::StaffRole role;  // first entry of "cognito:groups"
  base::Time expiry{};    // "exp"
};

class CognitoVerifier {
 public:
  // Use NewCognitoVerifier.
  CognitoVerifier(std::string user_pool_id, std::string client_id, std::string region,
                  std::chrono::nanoseconds ttl);
  ~CognitoVerifier();
  CognitoVerifier(const CognitoVerifier&) = delete;
  CognitoVerifier& operator=(const CognitoVerifier&) = delete;

  base::Result<Claims> VerifyToken(const base::Context& ctx, const std::string& token) const;

  // Starts fetching the pool's key set in the background and returns at once,
  // so that the first verification (the first call after a sign-in) finds it
  // cached. A failure is only logged: that verification then fetches it, as
  // without a preload. Nothing for a verifier without a user pool.
  void Preload() const;

  // Ends the key set's background refresh. Safe to call more than once.
  void Stop();

  // "https://cognito-idp.<region>.amazonaws.com/<pool>": the issuer every token
  // must name, whatever endpoint the pool is reached at.
  const std::string& Issuer() const { return issuer_; }
  // Where the key set is fetched: the user-pool endpoint in use
  // (AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER, else AWS_ENDPOINT_URL, as read
  // when the verifier was built) followed by "/<pool>/.well-known/jwks.json",
  // else the issuer followed by "/.well-known/jwks.json".
  const std::string& JWKSURL() const { return jwks_url_; }
  std::chrono::nanoseconds TTL() const { return ttl_; }

 private:
  std::string user_pool_id_;
  std::string client_id_;
  std::string region_;
  std::chrono::nanoseconds ttl_;
  std::string issuer_;
  std::string jwks_url_;
  std::unique_ptr<JWKSCache> jwks_cache_;
  // Registers the key-set address with the cache (once).
  base::Status RegisterKeySet() const;

  std::mutex stop_mu_;
  base::CancelFunc cancel_fn_;
};

// A ttl of zero or less means one hour.
std::shared_ptr<CognitoVerifier> NewCognitoVerifier(std::string user_pool_id, std::string client_id,
                                                    std::string region,
                                                    std::chrono::nanoseconds ttl = {});

}  // namespace tolvia::infrastructure::cognito
