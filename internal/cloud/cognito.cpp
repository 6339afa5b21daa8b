/*
 * Maps named Cognito operations onto a shared JSON transport and reads temporary keys out of an
 * identity-pool answer. Both client classes own a transport built from a Config, a service spec
 * and an endpoint. The macro-generated methods go through Call, which hands operation, request and
 * signing mode to Invoke and returns its result untouched. ParseIdentityCredentials needs neither
 * client: it works on the JSON of an answer already received.
 */
#include "internal/cloud/cognito.hpp"

#include <cmath>

namespace tolvia::cloud {

using base::Json;
using base::Result;

CognitoIdentityProviderClient::CognitoIdentityProviderClient(Config config, std::string endpoint)
    : transport_(std::move(config), CognitoIdentityProviderSpec(), std::move(endpoint)) {}

CognitoIdentityProviderClient::~CognitoIdentityProviderClient() = default;

Result<Json> CognitoIdentityProviderClient::Call(const base::Context& ctx, std::string_view operation,
                                                 const Json& request, Signing signing) const {
  return transport_.Invoke(ctx, operation, request, signing);
}

// The method's own name becomes the operation string through #Op, so renaming a method also
// changes what is sent. The GetUser line, for example, expands to a body returning Call(ctx,
// "GetUser", request, Signing::kUnsigned).
#define TOLVIA_CLOUD_OP(Class, Op, How)                                           \
  Result<Json> Class::Op(const base::Context& ctx, const Json& request) const {  \
    return Call(ctx, #Op, request, Signing::How);                                 \
  }

TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, InitiateAuth, kUnsigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, RespondToAuthChallenge, kUnsigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, GetUser, kUnsigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AssociateSoftwareToken, kUnsigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, VerifySoftwareToken, kUnsigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, SetUserMFAPreference, kUnsigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AdminCreateUser, kSigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AdminAddUserToGroup, kSigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AdminRemoveUserFromGroup, kSigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AdminDeleteUser, kSigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AdminSetUserPassword, kSigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AdminUpdateUserAttributes, kSigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AdminGetUser, kSigned)
TOLVIA_CLOUD_OP(CognitoIdentityProviderClient, AdminListGroupsForUser, kSigned)

CognitoIdentityClient::CognitoIdentityClient(Config config, std::string endpoint)
    : transport_(std::move(config), CognitoIdentitySpec(), std::move(endpoint)) {}

CognitoIdentityClient::~CognitoIdentityClient() = default;

Result<Json> CognitoIdentityClient::Call(const base::Context& ctx, std::string_view operation,
                                         const Json& request, Signing signing) const {
  return transport_.Invoke(ctx, operation, request, signing);
}

TOLVIA_CLOUD_OP(CognitoIdentityClient, GetId, kUnsigned)
TOLVIA_CLOUD_OP(CognitoIdentityClient, GetCredentialsForIdentity, kUnsigned)

#undef TOLVIA_CLOUD_OP

Result<Credentials> ParseIdentityCredentials(const Json& response) {
  auto it = response.find("Credentials");
  // A "Credentials" that is present but null or an array is refused like a missing one, so the
  // lookups below run on an object.
  if (it == response.end() || !it->is_object()) {
    return base::Fail("identity credentials: the answer holds no Credentials");
  }
  const Json& c = *it;
  Credentials creds;
  creds.access_key_id = base::JsonString(c, "AccessKeyId");
  // The identity pool calls this field SecretKey, not SecretAccessKey as STS does.
  creds.secret_access_key = base::JsonString(c, "SecretKey");
  creds.session_token = base::JsonString(c, "SessionToken");
  if (creds.access_key_id.empty() || creds.secret_access_key.empty()) {
    return base::Fail("identity credentials: the answer holds no keys");
  }
  // When Expiration is absent or not a number, expires stays nullopt, which Expired() treats as
  // never expiring.
  if (auto exp = c.find("Expiration"); exp != c.end() && exp->is_number()) {
    double seconds = exp->get<double>();
    if (std::isfinite(seconds)) {
      // Going through a double duration keeps the fraction: 1700000000.5 becomes 1700000000500 ms
      // since the epoch.
      creds.expires = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(seconds)));
    }
  }
  return creds;
}

}  // namespace tolvia::cloud
