#pragma once
// The user pool (Cognito Identity Provider, JSON 1.1) and the identity pool
// (Cognito Identity, JSON 1.1). Requests and answers are the services' own JSON
// shapes. The Admin* calls are signed (service "cognito-idp"); the sign-in and
// own-account calls (InitiateAuth, RespondToAuthChallenge, GetUser,
// AssociateSoftwareToken, VerifySoftwareToken, SetUserMFAPreference) and every
// identity-pool call are unsigned, so they need no credentials.
//
//   cloud::CognitoIdentityProviderClient idp(config);
//   auto auth = idp.InitiateAuth(ctx, {{"AuthFlow", "USER_PASSWORD_AUTH"}, {"ClientId", client_id},
//                                      {"AuthParameters", {{"USERNAME", u}, {"PASSWORD", p}}}});
//   // (*auth)["ChallengeName"] == "NEW_PASSWORD_REQUIRED" / (*auth)["AuthenticationResult"]
//   cloud::CognitoIdentityClient ci(identity_config);
//   auto id = ci.GetId(ctx, {{"IdentityPoolId", pool}, {"Logins", {{provider, id_token}}}});
//   auto keys = ci.GetCredentialsForIdentity(ctx, {{"IdentityId", (*id)["IdentityId"]}, {"Logins", ...}});
//   auto creds = cloud::ParseIdentityCredentials(*keys);
//
// Errors: see errors.hpp (NotAuthorizedException, UserNotFoundException,
// CodeMismatchException, UsernameExistsException, ...).

#include <string>
#include <string_view>

#include "internal/cloud/credentials.hpp"
#include "internal/cloud/transport.hpp"

namespace tolvia::cloud {

class CognitoIdentityProviderClient {
 public:
  explicit CognitoIdentityProviderClient(Config config, std::string endpoint = "");
  virtual ~CognitoIdentityProviderClient();

  // Unsigned.
  virtual base::Result<base::Json> InitiateAuth(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> RespondToAuthChallenge(const base::Context& ctx,
                                                          const base::Json& request) const;
  virtual base::Result<base::Json> GetUser(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> AssociateSoftwareToken(const base::Context& ctx,
                                                          const base::Json& request) const;
  virtual base::Result<base::Json> VerifySoftwareToken(const base::Context& ctx,
                                                       const base::Json& request) const;
  virtual base::Result<base::Json> SetUserMFAPreference(const base::Context& ctx,
                                                        const base::Json& request) const;

  // Signed.
  virtual base::Result<base::Json> AdminCreateUser(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> AdminAddUserToGroup(const base::Context& ctx,
                                                       const base::Json& request) const;
  virtual base::Result<base::Json> AdminRemoveUserFromGroup(const base::Context& ctx,
                                                            const base::Json& request) const;
  virtual base::Result<base::Json> AdminDeleteUser(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> AdminSetUserPassword(const base::Context& ctx,
                                                        const base::Json& request) const;
  virtual base::Result<base::Json> AdminUpdateUserAttributes(const base::Context& ctx,
                                                             const base::Json& request) const;
  virtual base::Result<base::Json> AdminGetUser(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> AdminListGroupsForUser(const base::Context& ctx,
                                                          const base::Json& request) const;

  // Any other operation.
  base::Result<base::Json> Call(const base::Context& ctx, std::string_view operation,
                                const base::Json& request, Signing signing) const;

  const std::string& endpoint() const { return transport_.endpoint(); }

 private:
  JsonProtocolClient transport_;
};

class CognitoIdentityClient {
 public:
  explicit CognitoIdentityClient(Config config, std::string endpoint = "");
  virtual ~CognitoIdentityClient();

  // Both unsigned.
  virtual base::Result<base::Json> GetId(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> GetCredentialsForIdentity(const base::Context& ctx,
                                                             const base::Json& request) const;

  base::Result<base::Json> Call(const base::Context& ctx, std::string_view operation,
                                const base::Json& request, Signing signing) const;

  const std::string& endpoint() const { return transport_.endpoint(); }

 private:
  JsonProtocolClient transport_;
};

// The keys of a GetCredentialsForIdentity answer ("Credentials": AccessKeyId,
// SecretKey, SessionToken, Expiration in epoch seconds).
base::Result<Credentials> ParseIdentityCredentials(const base::Json& response);

}  // namespace tolvia::cloud
