/*
 * Turns a token text into checked claims or an error; a fault of the token gives one of six fixed
 * errors. Construction derives the issuer and the key-set address and creates the cache.
 * VerifyToken registers the address, gets the keys, decodes the token and then checks signature,
 * times and issuer, audience, token use and role in that order, so a later fault stays hidden
 * behind an earlier one. Concurrent calls share the cache, which works under a context that Stop
 * cancels.
 */
#include "internal/infrastructure/cognito/verifier.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "internal/cloud/config.hpp"
#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/base/text.hpp"
#include "internal/infrastructure/cognito/jwks_cache.hpp"
#include "internal/infrastructure/cognito/jwt.hpp"

namespace tolvia::infrastructure::cognito {

TOLVIA_DEFINE_ERROR(ErrTokenExpired, base::Unauthenticated(), "token expired")
TOLVIA_DEFINE_ERROR(ErrInvalidTokenSignature, base::Unauthenticated(), "invalid token signature")
TOLVIA_DEFINE_ERROR(ErrInvalidTokenIssuer, base::Unauthenticated(), "invalid token issuer")
TOLVIA_DEFINE_ERROR(ErrInvalidTokenAudience, base::Unauthenticated(), "invalid token audience")
TOLVIA_DEFINE_ERROR(ErrInvalidTokenUse, base::Unauthenticated(), "invalid token use")
TOLVIA_DEFINE_ERROR(ErrInvalidTokenRole, base::Unauthenticated(), "invalid staff role")

namespace {

// "<fixed>: <cause>" that still compares equal to the fixed error.
base::Error Join(const base::Error& fixed, const base::Error& cause) {
  // Only the cause's text is carried over: a token used too early gives "invalid token signature:
  // token has invalid claims: token is not valid yet".
  return base::WrapText(fixed, fixed.Text() + ": " + cause.Text());
}

// What went wrong with a token's content, before classification.
enum class Fault { kExpired, kIssuer, kOther };

struct ParseFault {
  Fault fault;
  base::Error error;
};

// A NumericDate claim ("exp", "nbf", "iat"): absent, a time, or invalid.
struct NumericDate {
  // An absent claim keeps these defaults, so valid alone does not say that there is a time to
  // read.
  bool present = false;
  bool valid = true;
  base::Time time{};
};

NumericDate ReadNumericDate(const base::Json& claims, const char* name) {
  NumericDate date;
  auto it = claims.find(name);
  if (it == claims.end() || it->is_null()) return date;
  date.present = true;
  if (!it->is_number()) {
    date.valid = false;
    return date;
  }
  const double seconds = it->get<double>();
  // A date such as 2e11 counts as present but invalid, which fails the token instead of being
  // taken for an absent claim.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) {
    date.valid = false;
    return date;
  }
  date.time = base::Time{} + std::chrono::duration_cast<base::Time::duration>(
                                 std::chrono::duration<double>(seconds));
  return date;
}

// A missing claim and one of another type both give an empty text, so a tenant id sent as the
// number 42 comes out empty.
std::string ClaimText(const base::Json& claims, const char* name) {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Signature, then time claims and issuer, as a token library would check them.
// The faults of one token are all collected, then classified: an expiry wins over
// an issuer fault, which wins over anything else.
std::optional<ParseFault> ParseAndCheck(const DecodedJWT& jwt, const KeySet& keys,
                                        const std::string& issuer, base::Time now) {
  // The method is fixed before a key is looked up, so the token's own header cannot pick another
  // one, such as "none" or "HS256".
  const std::string alg = base::JsonString(jwt.header, "alg");
  if (alg != "RS256") {
    return ParseFault{Fault::kOther, base::Error::New("token is unverifiable: signing method " +
                                                      base::Quote(alg) + " is not accepted")};
  }
  const std::string kid = base::JsonString(jwt.header, "kid");
  // Returns at once, before a claim is read: a token with a bad signature is reported as that even
  // when it has expired too.
  if (auto verified = keys.VerifyRS256(kid, jwt.signing_input, jwt.signature); !verified) {
    return ParseFault{Fault::kOther, verified.error()};
  }

  std::vector<std::string> faults;
  bool expired = false;
  bool bad_issuer = false;
  const NumericDate exp = ReadNumericDate(jwt.claims, "exp");
  const NumericDate nbf = ReadNumericDate(jwt.claims, "nbf");
  const NumericDate iat = ReadNumericDate(jwt.claims, "iat");
  // Expiry is the one date that must be there; nbf and iat are checked only when present. With exp
  // at 12:00 and the 5-minute skew a token passes until just before 12:05, and at 12:05 it is
  // expired.
  if (!exp.present) {
    faults.push_back("token is missing required claim: exp claim is required");
  } else if (!exp.valid) {
    faults.push_back("exp claim is invalid");
  } else if (!(now < exp.time + kTokenClockSkew)) {
    expired = true;
    faults.push_back("token is expired");
  }
  // The skew works the other way here: with nbf at 12:00 the token passes from 11:55 on. The same
  // holds for iat below.
  if (nbf.present && !nbf.valid) {
    faults.push_back("nbf claim is invalid");
  } else if (nbf.present && now < nbf.time - kTokenClockSkew) {
    faults.push_back("token is not valid yet");
  }
  if (iat.present && !iat.valid) {
    faults.push_back("iat claim is invalid");
  } else if (iat.present && now < iat.time - kTokenClockSkew) {
    faults.push_back("token used before issued");
  }
  if (ClaimText(jwt.claims, "iss") != issuer) {
    bad_issuer = true;
    faults.push_back("token has invalid issuer");
  }
  if (faults.empty()) return std::nullopt;
  // A token both expired and of another issuer gets both texts in this error, while its class is
  // kExpired.
  base::Error error = base::Error::New("token has invalid claims: " + base::Join(faults, ", "));
  if (expired) return ParseFault{Fault::kExpired, error};
  if (bad_issuer) return ParseFault{Fault::kIssuer, error};
  return ParseFault{Fault::kOther, error};
}

// Texts are compared whole, so "client-ab" does not match "client-abc"; list entries that are not
// texts are passed over.
bool AudienceMatches(const base::Json& claims, const std::string& client_id) {
  auto it = claims.find("aud");
  if (it == claims.end()) return false;
  if (it->is_string()) return it->get<std::string>() == client_id;
  if (it->is_array()) {
    for (const base::Json& entry : *it) {
      if (entry.is_string() && entry.get<std::string>() == client_id) return true;
    }
  }
  return false;
}

// The first group decides alone: ["auditors", "admin"] is refused, and ["treasurer", "admin"]
// gives treasurer.
base::Result<domain::entity::StaffRole> ExtractRole(const base::Json& claims) {
  auto it = claims.find("cognito:groups");
  if (it == claims.end() || !it->is_array() || it->empty()) {
    return base::Fail("no cognito:groups claim");
  }
  const base::Json& first = it->front();
  if (!first.is_string()) return base::Fail("first cognito:groups entry is not a text");
  domain::entity::StaffRole role(first.get<std::string>());
  if (!(role == domain::entity::kStaffRoleAdmin) && !(role == domain::entity::kStaffRoleTreasurer)) {
    return base::Fail("first cognito:groups entry " + base::Quote(role.String()) +
                      " is not a staff role");
  }
  return role;
}

// Keeps the key-set address from getting a double slash when the endpoint setting ends in one.
std::string TrimTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

CognitoVerifier::CognitoVerifier(std::string user_pool_id, std::string client_id, std::string region,
                                 std::chrono::nanoseconds ttl)
    : user_pool_id_(std::move(user_pool_id)),
      client_id_(std::move(client_id)),
      region_(std::move(region)),
      ttl_(ttl > std::chrono::nanoseconds::zero() ? ttl : std::chrono::nanoseconds(kDefaultJWKSRefresh)) {
  issuer_ = "https://cognito-idp." + region_ + ".amazonaws.com/" + user_pool_id_;
  // The key set is published beside the pool's endpoint; with no endpoint setting
  // that is the regional endpoint, which is where the issuer points too.
  const std::string endpoint =
      TrimTrailingSlashes(cloud::ResolveEndpoint(cloud::Service::kCognitoIdentityProvider, region_));
  jwks_url_ = endpoint + "/" + user_pool_id_ + "/.well-known/jwks.json";
  // The cache lives on a context of its own, not on a caller's, so its refresh outlasts a single
  // verification and ends when cancel_fn_ is called.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel_fn_ = std::move(cancel);
  jwks_cache_ = std::make_unique<JWKSCache>(ctx);
}

CognitoVerifier::~CognitoVerifier() { Stop(); }

void CognitoVerifier::Stop() {
  std::lock_guard lock(stop_mu_);
  // cancel_fn_ is kept after the call, so a second Stop, as from the destructor, runs the same
  // steps again.
  if (!cancel_fn_) return;
  cancel_fn_();
  if (jwks_cache_) jwks_cache_->Stop();
}

base::Status CognitoVerifier::RegisterKeySet() const {
  if (jwks_cache_->IsRegistered(jwks_url_)) return base::Ok();
  // The address is the sole entry of its own allow-list, without which the cache would refuse it.
  if (auto registered = jwks_cache_->Register(jwks_url_, ttl_, {jwks_url_}); !registered) {
    base::log::Default()->Error("jwks cache register failed", {{"error", registered.error()}});
    return base::Fail(base::Wrap(registered.error(), "register jwks cache"));
  }
  return base::Ok();
}

void CognitoVerifier::Preload() const {
  // Without a pool id the address would name no pool. A failed registration has been logged by
  // RegisterKeySet.
  if (user_pool_id_.empty() || !RegisterKeySet()) return;
  jwks_cache_->Prefetch(jwks_url_);
}

base::Result<Claims> CognitoVerifier::VerifyToken(const base::Context& ctx, const std::string& token) const {
  const auto logger = base::log::Default();
  const std::string& url = jwks_url_;
  TOLVIA_TRY(RegisterKeySet());
  auto keys = jwks_cache_->Get(ctx, url);
  if (!keys) {
    logger->Error("jwks fetch failed", {{"url", url}, {"error", keys.error()}});
    // Without keys no signature can be checked, so a failed fetch is answered as a signature fault
    // with the fetch error's text behind it.
    return base::Fail(Join(ErrInvalidTokenSignature(), keys.error()));
  }

  auto decoded = DecodeJWT(token);
  std::optional<ParseFault> fault;
  if (!decoded) {
    fault = ParseFault{Fault::kOther, decoded.error()};
  } else {
    fault = ParseAndCheck(*decoded, **keys, issuer_, base::Now());
  }
  if (fault) {
    // Expiry and issuer faults return just the fixed text; their details go to the log line below.
    // A token that cannot be decoded counts as kOther and carries its cause.
    base::Error classified = fault->fault == Fault::kExpired  ? ErrTokenExpired()
                             : fault->fault == Fault::kIssuer ? ErrInvalidTokenIssuer()
                                                              : Join(ErrInvalidTokenSignature(), fault->error);
    logger->Warn("jwt parse failed", {{"error", fault->error}, {"classified", classified}});
    return base::Fail(classified);
  }
  const base::Json& claims = decoded->claims;

  if (!AudienceMatches(claims, client_id_)) {
    logger->Warn("jwt audience mismatch", {{"expectedClientID", client_id_}});
    return base::Fail(ErrInvalidTokenAudience());
  }
  // Only an ID token names the person; an access token of the pool that also
  // carried the client as audience must not pass for one.
  if (ClaimText(claims, "token_use") != "id") {
    logger->Warn("jwt is not an ID token", {{"tokenUse", ClaimText(claims, "token_use")}});
    return base::Fail(ErrInvalidTokenUse());
  }
  auto role = ExtractRole(claims);
  if (!role) {
    logger->Warn("jwt role extraction failed — user may not be in any Cognito group",
                 {{"error", role.error()}});
    return base::Fail(ErrInvalidTokenRole());
  }

  Claims result;
  result.subject = ClaimText(claims, "sub");
  result.email = ClaimText(claims, "email");
  result.tenant_id = ClaimText(claims, "custom:tenant_id");
  result.role = std::move(*role);
  // ParseAndCheck has refused tokens whose exp is absent or invalid, so the time read again here
  // is a real one.
  result.expiry = ReadNumericDate(claims, "exp").time;
  return result;
}

std::shared_ptr<CognitoVerifier> NewCognitoVerifier(std::string user_pool_id, std::string client_id,
                                                    std::string region, std::chrono::nanoseconds ttl) {
  return std::make_shared<CognitoVerifier>(std::move(user_pool_id), std::move(client_id),
                                           std::move(region), ttl);
}

}  // namespace tolvia::infrastructure::cognito
