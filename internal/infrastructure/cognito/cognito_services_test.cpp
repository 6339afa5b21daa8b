// The sign-in road against the local user pool and identity pool: accounts made
// by the administrative calls, password and new-password sign-in, authenticator
// enrolment and codes, the ID token checked against the pool's published key
// set, the exchange for cloud keys that then sign a data-store call, and their
// renewal.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "internal/base/json.hpp"
#include "internal/base/env.hpp"
#include "internal/base/log.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/http.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/credentials_provider.hpp"
#include "internal/infrastructure/cognito/identity_pool.hpp"
#include "internal/infrastructure/cognito/membership_sync.hpp"
#include "internal/testsupport/totp.hpp"
#include "internal/infrastructure/cognito/verifier.hpp"
#include "internal/testsupport/fake/cloud_identity_pool.hpp"
#include "internal/testsupport/fake/cloud_user_pool.hpp"
#include "internal/testsupport/fake/http_client.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::cognito {
namespace {

using testsupport::CurrentTOTP;
using testsupport::WrongTOTP;

// The pool's policy accepts both passwords. An account made with the first must still choose a new
// password, and the second is what the tests then set as the permanent one.
constexpr const char* kTempPassword = "Temp-Pass1!";
constexpr const char* kNewPassword = "New-Pass1!";

// Tests share the pool and one app client and rarely clean up after themselves, so they keep apart
// by making new e-mail addresses. Accounts, group membership and failed sign-in counts of one test
// therefore do not reach another.
class CognitoServicesTest : public ::testing::Test {
 protected:
  // The order matters: the region from the environment builds the cloud config, that config builds
  // admin_, and admin_ makes the app client whose id both client_ and verifier_ take. A fatal
  // assertion here also keeps the test body from running.
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    config_ = LoadConfigFromEnv();
    ASSERT_FALSE(config_.user_pool_id.empty());
    auto cloud_config = cloud::LoadDefaultConfig({.region = config_.region, .credentials = nullptr, .http = nullptr});
    ASSERT_TRUE(cloud_config) << cloud_config.error().Text();
    cloud_config_ = *cloud_config;
    admin_ = std::make_shared<cloud::CognitoIdentityProviderClient>(cloud_config_);
    // This replaces the client id read from the environment, so that sign-in and the audience
    // check use the same app client. An empty id means the creation failed and has already been
    // reported.
    config_.client_id = ReadingAppClient();
    ASSERT_FALSE(config_.client_id.empty());
    // Every call passes to the real pool; the sign-in calls are counted.
    pool_ = std::make_shared<testsupport::fake::CloudUserPool>(NewCognitoIdentityProvider(cloud_config_));
    // The fixture keeps its own pointer to the pool it hands to the client, so a test can read how
    // many sign-in calls really went out.
    client_ = NewClient(pool_, config_);
    verifier_ = NewCognitoVerifier(config_.user_pool_id, config_.client_id, config_.region);
  }

  // An app client of the shared pool that, like the deployed one, puts the
  // e-mail address into ID tokens. Made once per test process.
  std::string ReadingAppClient() {
    // GoogleTest builds a new fixture object for each test, so the id has to be static to outlive
    // one of them. The mutex covers both the check and the creation. After a failed creation the
    // id stays empty and the next test tries again.
    static std::mutex mu;
    static std::string id;
    std::lock_guard lock(mu);
    if (id.empty()) {
      // The app client has no secret, so sign-in requests need no secret hash. The password flow
      // must be allowed explicitly for Login to work, and the tenant attribute must be readable
      // for it to appear in the ID token.
      auto made = admin_->Call(base::Background(), "CreateUserPoolClient",
                               {{"UserPoolId", config_.user_pool_id},
                                {"ClientName", testsupport::UniqueName("identity-tests")},
                                {"GenerateSecret", false},
                                {"ExplicitAuthFlows", {"ALLOW_USER_PASSWORD_AUTH", "ALLOW_REFRESH_TOKEN_AUTH"}},
                                {"ReadAttributes", {"email", "custom:tenant_id"}}},
                               cloud::Signing::kSigned);
      if (!made) {
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded here and the empty id stops SetUp.
        ADD_FAILURE() << made.error().Text();
        return "";
      }
      id = base::JsonString((*made)["UserPoolClient"], "ClientId");
    }
    return id;
  }

  // For example, "road" becomes a unique name starting from that prefix, followed by @example.com.
  // A repeated address would make CreateUser fail with UsernameExistsException.
  std::string NewEmail(const std::string& prefix) { return testsupport::UniqueName(prefix) + "@example.com"; }

  // An account with a permanent password, signed in once so it has no challenge.
  std::string ReadyUser(const std::string& prefix, const std::string& role = "admin") {
    const std::string email = NewEmail(prefix);
    // With the prefix "limit" the tenant is "tenant-limit". A failure here is recorded but does
    // not stop the caller, which still gets the address back.
    EXPECT_TRUE(client_->CreateUser(ctx_, email, kTempPassword, role, "tenant-" + prefix));
    // The last argument makes the password permanent, and that alone lifts the new-password
    // challenge.
    EXPECT_TRUE(client_->SetUserPassword(ctx_, email, kNewPassword, true));
    return email;
  }

  // The groups are read straight from the pool, not through the client under test. A failed
  // listing also returns an empty list, but the recorded failure keeps it from passing as "no
  // groups".
  std::vector<std::string> GroupsOf(const std::string& email) {
    auto listed = admin_->AdminListGroupsForUser(ctx_, {{"UserPoolId", config_.user_pool_id}, {"Username", email}});
    EXPECT_TRUE(listed) << listed.error().Text();
    std::vector<std::string> groups;
    if (listed) {
      for (const auto& g : (*listed)["Groups"]) groups.push_back(g.value("GroupName", ""));
    }
    // Sorting makes comparisons independent of the order in which the pool lists the groups.
    std::sort(groups.begin(), groups.end());
    return groups;
  }

  // An absent attribute gives an empty string, while a failed lookup gives the error text in angle
  // brackets. A comparison with an expected value then fails and shows the reason.
  std::string AttributeOf(const std::string& email, const std::string& name) {
    auto user = admin_->AdminGetUser(ctx_, {{"UserPoolId", config_.user_pool_id}, {"Username", email}});
    if (!user) return "<" + user.error().Text() + ">";
    for (const auto& a : (*user)["UserAttributes"]) {
      if (a.value("Name", "") == name) return a.value("Value", "");
    }
    return "";
  }

  // This context carries no ID token, so it also plays the part of background work. Calls that
  // must be able to renew cloud keys use a context derived from it with WithToken.
  base::Context ctx_ = base::Background();
  Config config_;
  cloud::Config cloud_config_;
  // This client goes around client_ and pool_: it prepares and inspects the pool directly, and its
  // calls are not in pool_'s counts.
  std::shared_ptr<cloud::CognitoIdentityProviderClient> admin_;
  std::shared_ptr<testsupport::fake::CloudUserPool> pool_;
  std::shared_ptr<Client> client_;
  std::shared_ptr<CognitoVerifier> verifier_;
};

// One account walks the whole road, and each stage feeds the next: the challenge session yields
// tokens, the access token enrols the authenticator, and the ID token buys the cloud keys. Values
// needed further on are therefore checked with ASSERT.
TEST_F(CognitoServicesTest, SignInRoadWithNewPasswordAuthenticatorAndCloudKeys) {
  const std::string email = NewEmail("road");
  // This one call creates the account, sets its e-mail and tenant attributes and puts it in the
  // group named by the role. The next three checks read each result back from the pool.
  ASSERT_TRUE(client_->CreateUser(ctx_, email, kTempPassword, "admin", "tenant-road"));
  EXPECT_EQ(AttributeOf(email, "email"), email);
  EXPECT_EQ(AttributeOf(email, "custom:tenant_id"), "tenant-road");
  EXPECT_EQ(GroupsOf(email), std::vector<std::string>{"admin"});

  // First sign-in: the temporary password asks for a new one.
  auto first = client_->Login(ctx_, email, kTempPassword);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(first->challenge, "NEW_PASSWORD_REQUIRED");
  // The session ties the answer to this sign-in attempt. No tokens are issued until the challenge
  // is answered.
  EXPECT_FALSE(first->session.empty());
  EXPECT_EQ(first->id_token, "");
  EXPECT_EQ(first->access_token, "");

  // A password refused by the policy does not use up the session: the same first->session succeeds
  // with a better password just below.
  auto weak = client_->RespondToNewPassword(ctx_, email, "short", first->session);
  ASSERT_FALSE(weak);
  EXPECT_EQ(weak.error(), ErrPasswordPolicy());

  auto tokens = client_->RespondToNewPassword(ctx_, email, kNewPassword, first->session);
  ASSERT_TRUE(tokens) << tokens.error().Text();
  EXPECT_FALSE(tokens->id_token.empty());
  EXPECT_FALSE(tokens->access_token.empty());
  EXPECT_GT(tokens->expires_in, 0);
  EXPECT_EQ(tokens->challenge, "");

  // The ID token verifies against the pool's published key set.
  auto claims = verifier_->VerifyToken(ctx_, tokens->id_token);
  ASSERT_TRUE(claims) << claims.error().Text();
  EXPECT_EQ(claims->email, email);
  EXPECT_EQ(claims->tenant_id, "tenant-road");
  EXPECT_EQ(claims->role.String(), "admin");
  EXPECT_FALSE(claims->subject.empty());
  // The access token comes from the same pool and the same sign-in, so it differs in kind, not in
  // origin. Cognito access tokens carry no audience claim, which is why the audience check is the
  // one that refuses it.
  auto access = verifier_->VerifyToken(ctx_, tokens->access_token);
  ASSERT_FALSE(access);
  EXPECT_EQ(access.error(), ErrInvalidTokenAudience()) << "only ID tokens pass";

  // Authenticator enrolment with the signed-in user's access token.
  auto secret = client_->AssociateMFAToken(ctx_, tokens->access_token);
  ASSERT_TRUE(secret) << secret.error().Text();
  ASSERT_FALSE(secret->empty());
  // The wrong code is derived from the real secret so that it cannot match by chance. The refusal
  // leaves the enrolment open, and the right code for the same secret is accepted next.
  auto wrong_enrol = client_->VerifyMFAToken(ctx_, tokens->access_token, WrongTOTP(*secret));
  ASSERT_FALSE(wrong_enrol);
  EXPECT_TRUE(wrong_enrol.error().Text().starts_with("cognito verify software token: "));
  // The error keeps the service's own code beneath the added prefix and also carries a reason that
  // callers can test without reading the text.
  EXPECT_EQ(ServiceErrorCode(wrong_enrol.error()), "CodeMismatchException");
  EXPECT_EQ(wrong_enrol.error().Reason(), application::ports::sign_in_refusal::kCodeRefused);
  ASSERT_TRUE(client_->VerifyMFAToken(ctx_, tokens->access_token, CurrentTOTP(*secret)));
  // Enabling has to follow a verified code. Without a verified authenticator the pool refuses the
  // preference, as the MFA status test shows.
  ASSERT_TRUE(client_->EnableMFA(ctx_, tokens->access_token));
  auto status = client_->GetMFAStatus(ctx_, tokens->access_token);
  ASSERT_TRUE(status) << status.error().Text();
  EXPECT_TRUE(status->enabled);
  EXPECT_EQ(status->preferred_mfa, "SOFTWARE_TOKEN_MFA");

  // The next sign-in asks for a code.
  auto second = client_->Login(ctx_, email, kNewPassword);
  ASSERT_TRUE(second) << second.error().Text();
  EXPECT_EQ(second->challenge, "SOFTWARE_TOKEN_MFA");
  ASSERT_FALSE(second->session.empty());
  // As with the weak password, a wrong code leaves the session usable, so the retry below needs no
  // new sign-in.
  auto wrong_code = client_->RespondToMFA(ctx_, email, WrongTOTP(*secret), second->session);
  ASSERT_FALSE(wrong_code);
  EXPECT_TRUE(wrong_code.error().Text().starts_with("cognito MFA challenge failed: ")) << wrong_code.error().Text();
  EXPECT_EQ(ServiceErrorCode(wrong_code.error()), "CodeMismatchException");
  EXPECT_EQ(wrong_code.error().Code(), base::ErrorCode::kValidation);
  EXPECT_EQ(wrong_code.error().Reason(), application::ports::sign_in_refusal::kCodeRefused);
  auto after_mfa = client_->RespondToMFA(ctx_, email, CurrentTOTP(*secret), second->session);
  ASSERT_TRUE(after_mfa) << after_mfa.error().Text();
  ASSERT_TRUE(verifier_->VerifyToken(ctx_, after_mfa->id_token));

  // Cloud keys for the signed-in user, which then sign a data-store call.
  const IdentityPoolConfig pool_config = LoadIdentityPoolConfigFromEnv();
  auto exchange = NewIdentityPoolClient(ctx_, pool_config.identity_pool_id, pool_config.region,
                                        pool_config.user_pool_id);
  ASSERT_TRUE(exchange) << exchange.error().Text();
  // The wrapper sits between the provider and the real exchange, so its count shows when the
  // provider fetched keys and when it used those it held.
  auto counting = std::make_shared<testsupport::fake::KeysExchange>(*exchange);  // counts the exchanges
  auto provider = NewDynamicCredentialsProvider(counting);
  // The token is passed as an argument here, so the context needs none. This first exchange fills
  // the provider before any request has to be signed.
  ASSERT_TRUE(provider->RefreshForSignIn(ctx_, after_mfa->id_token));
  EXPECT_EQ(counting->Exchanges(), 1);

  // Calls made with this context can renew the keys, because the provider finds the token in it.
  const base::Context call = WithToken(ctx_, after_mfa->id_token);
  auto keys = provider->Retrieve(call);
  ASSERT_TRUE(keys) << keys.error().Text();
  EXPECT_FALSE(keys->access_key_id.empty());
  EXPECT_FALSE(keys->secret_access_key.empty());
  // These are temporary keys, and a request signed with them is accepted only if it also sends the
  // session token.
  EXPECT_FALSE(keys->session_token.empty());
  ASSERT_TRUE(keys->expires.has_value());
  EXPECT_GT(*keys->expires, base::Now());

  // Working on a copy leaves the fixture's cloud_config_ with its own credentials. Only this
  // data-store client signs with the exchanged keys.
  cloud::Config signed_config = cloud_config_;
  signed_config.credentials = provider;
  cloud::DynamoDBClient dynamo(signed_config);
  const std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
  // The unique partition key keeps runs apart in the shared table, and the item is deleted again
  // below.
  const std::string pk = "IDENTITYTEST#" + testsupport::UniqueName("keys");
  auto put = dynamo.PutItem(call, {{"TableName", table}, {"Item", {{"PK", cloud::attr::S(pk)}, {"SK", cloud::attr::S("K")}}}});
  ASSERT_TRUE(put) << put.error().Text();
  auto got = dynamo.GetItem(call, {{"TableName", table}, {"Key", cloud::attr::Key(pk, "K")}});
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE(got->contains("Item"));
  // The local identity pool's keys last about 90 seconds, so they are renewed
  // 45 seconds before they expire: these calls sign with the sign-in's keys
  // (at most one renewal, should the machine pause for that long).
  auto background = dynamo.GetItem(ctx_, {{"TableName", table}, {"Key", cloud::attr::Key(pk, "K")}});
  EXPECT_TRUE(background) << "background work signs with held keys that are not due: " << background.error().Text();
  EXPECT_TRUE(dynamo.DeleteItem(call, {{"TableName", table}, {"Key", cloud::attr::Key(pk, "K")}}));
  // The limit is the sign-in's exchange plus one renewal, 1 + 1 = 2, over one direct Retrieve and
  // four signed data-store calls.
  EXPECT_LE(counting->Exchanges(), 2) << "the keys are not renewed on every signed call";

  // Background work has no token: once the keys are due it cannot sign.
  provider->Clear();
  auto no_keys = dynamo.GetItem(ctx_, {{"TableName", table}, {"Key", cloud::attr::Key(pk, "K")}});
  ASSERT_FALSE(no_keys);
  // The error arrives through the data-store client with further text around it, so it is matched
  // with Is and not by equality.
  EXPECT_TRUE(base::Is(no_keys.error(), ErrUnauthenticated())) << no_keys.error().Text();
  EXPECT_TRUE(base::Contains(no_keys.error().Text(), "no token in context for credential refresh"));

  // Switching MFA off again.
  ASSERT_TRUE(client_->DisableMFA(ctx_, after_mfa->access_token));
  auto off = client_->GetMFAStatus(ctx_, after_mfa->access_token);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->enabled);
  // Switching off clears the preference as well as the enabled state, and the next sign-in returns
  // tokens at once.
  EXPECT_EQ(off->preferred_mfa, "");
  auto plain = client_->Login(ctx_, email, kNewPassword);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->challenge, "");
  EXPECT_FALSE(plain->id_token.empty());
}

// The failed attempts are counted across the whole test, so the order and number of Login calls
// for this address matter. An extra failed call would shift every later expectation.
TEST_F(CognitoServicesTest, WrongCredentialsAndTheSignInLimit) {
  const std::string email = ReadyUser("limit");
  struct Case {
    std::string name;
    std::string username;
    std::string password;
  };
  // The first case adds one failure to the test's own address. The second uses an address of its
  // own and leaves that count alone.
  const std::vector<Case> cases = {
      {"wrong password", email, "Wrong-Pass1!"},
      {"unknown user", NewEmail("nobody"), kNewPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::log::ScopedCapture capture;
    auto result = client_->Login(ctx_, c.username, c.password);
    ASSERT_FALSE(result);
    // Both cases give the caller the same error, so the answer does not tell whether the account
    // exists. The difference is kept only in the log entry.
    EXPECT_EQ(result.error(), ErrUnauthenticated());
    EXPECT_EQ(result.error().Text(), "unauthenticated");
    auto logged = capture.sink().Find("cognito InitiateAuth failed");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].Get("errorType") == "NotAuthorizedException" ||
                logged[0].Get("errorType") == "UserNotFoundException")
        << logged[0].Get("errorType");
  }

  // Four failures (one was counted above), then a success resets the count.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(client_->Login(ctx_, email, "Wrong-Pass1!").error(), ErrUnauthenticated());
  ASSERT_TRUE(client_->Login(ctx_, email, kNewPassword));

  // Five failures, in any letter case: the sixth attempt never reaches the pool.
  const std::vector<std::string> spellings = {email, base::ToUpper(email), " " + email, email, base::ToUpper(email)};
  for (const std::string& name : spellings) {
    auto failed = client_->Login(ctx_, name, "Wrong-Pass1!");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ErrUnauthenticated()) << name;
  }
  // The count is taken after the fifth failure. The sixth attempt uses the correct password, so
  // only the limit can explain the refusal, and the unchanged count shows that it was decided
  // locally.
  const int reached = pool_->Count("InitiateAuth");
  auto refused = client_->Login(ctx_, email, kNewPassword);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ErrTooManyLoginAttempts());
  EXPECT_EQ(refused.error().Text(), "too many login attempts");
  EXPECT_EQ(refused.error().Code(), base::ErrorCode::kUnavailable);
  EXPECT_EQ(refused.error().Reason(), application::ports::sign_in_refusal::kThrottled);
  EXPECT_EQ(pool_->Count("InitiateAuth"), reached);
}

// A correct password that leads to a challenge returns no tokens but still counts as a success. If
// the four failures were kept, the first wrong attempt after it would be the fifth and the second
// would get the limit error.
TEST_F(CognitoServicesTest, SuccessWithAChallengeResetsTheLimit) {
  const std::string email = NewEmail("challenge-reset");
  ASSERT_TRUE(client_->CreateUser(ctx_, email, kTempPassword, "treasurer", "t1"));
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(client_->Login(ctx_, email, "Wrong-Pass1!"));
  auto challenge = client_->Login(ctx_, email, kTempPassword);
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->challenge, "NEW_PASSWORD_REQUIRED");
  for (int i = 0; i < 5; ++i) {
    auto failed = client_->Login(ctx_, email, "Wrong-Pass1!");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ErrUnauthenticated()) << "attempt " << i + 1 << " after the reset";
  }
}

TEST_F(CognitoServicesTest, AdministrativeOperations) {
  const std::string email = NewEmail("admin-ops");
  ASSERT_TRUE(client_->CreateUser(ctx_, email, kTempPassword, "treasurer", "tenant-b"));
  EXPECT_EQ(GroupsOf(email), std::vector<std::string>{"treasurer"});

  // Creating an existing account is an error, not an update, and the service's code stays readable
  // through the prefix.
  auto again = client_->CreateUser(ctx_, email, kTempPassword, "treasurer", "tenant-b");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Text().starts_with("create cognito user: ")) << again.error().Text();
  EXPECT_EQ(ServiceErrorCode(again.error()), "UsernameExistsException");

  // A group step that fails leaves the created account in place.
  const std::string orphan = NewEmail("no-group");
  // The account is created before the group is added, and nothing is rolled back. A caller that
  // sees this error therefore has an account without a group, and calling CreateUser again would
  // report that the user exists.
  auto no_group = client_->CreateUser(ctx_, orphan, kTempPassword, "auditors", "tenant-b");
  ASSERT_FALSE(no_group);
  EXPECT_TRUE(no_group.error().Text().starts_with("add cognito user to group: ")) << no_group.error().Text();
  EXPECT_EQ(AttributeOf(orphan, "email"), orphan);

  ASSERT_TRUE(client_->SetTenantAttribute(ctx_, email, "tenant-a"));
  EXPECT_EQ(AttributeOf(email, "custom:tenant_id"), "tenant-a");

  // A temporary password brings the new-password challenge back; a permanent one does not.
  ASSERT_TRUE(client_->SetUserPassword(ctx_, email, "Reset-Pass1!", false));
  auto temporary = client_->Login(ctx_, email, "Reset-Pass1!");
  ASSERT_TRUE(temporary) << temporary.error().Text();
  EXPECT_EQ(temporary->challenge, "NEW_PASSWORD_REQUIRED");
  ASSERT_TRUE(client_->SetUserPassword(ctx_, email, kNewPassword, true));
  auto permanent = client_->Login(ctx_, email, kNewPassword);
  ASSERT_TRUE(permanent) << permanent.error().Text();
  EXPECT_EQ(permanent->challenge, "");

  // Group membership follows the primary membership.
  MembershipSync sync(client_);
  auto admin_membership = domain::entity::NewStaff("tenant-a", "Ana", email, domain::entity::kStaffRoleAdmin);
  auto treasurer_membership = domain::entity::NewStaff("tenant-c", "Ana", email, domain::entity::kStaffRoleTreasurer);
  // NewStaff can fail, so both results are checked before they are dereferenced below.
  ASSERT_TRUE(admin_membership && treasurer_membership);
  // The first membership in the list decides. The account starts in "treasurer", so ending with
  // "admin" alone shows that the sync removes the old group as well as adding the new one.
  // Swapping the list swaps the result.
  ASSERT_TRUE(sync.SyncPrimaryGroup(ctx_, email, {*admin_membership, *treasurer_membership}));
  EXPECT_EQ(GroupsOf(email), std::vector<std::string>{"admin"});
  ASSERT_TRUE(sync.SyncPrimaryGroup(ctx_, email, {*treasurer_membership, *admin_membership}));
  EXPECT_EQ(GroupsOf(email), std::vector<std::string>{"treasurer"});
  // The tenant comes from the first membership too, here "tenant-c" in place of the "tenant-a" set
  // earlier.
  ASSERT_TRUE(sync.SyncPrimaryTenant(ctx_, email, {*treasurer_membership}));
  EXPECT_EQ(AttributeOf(email, "custom:tenant_id"), "tenant-c");
  ASSERT_TRUE(sync.SyncPrimaryTenant(ctx_, email, {}));
  EXPECT_EQ(AttributeOf(email, "custom:tenant_id"), "tenant-c") << "an empty list changes nothing";
  ASSERT_TRUE(client_->RemoveUserFromGroup(ctx_, email, "treasurer"));
  EXPECT_TRUE(GroupsOf(email).empty());

  // A missing user.
  const std::string ghost = NewEmail("ghost");
  auto synced = sync.SyncPrimaryGroup(ctx_, ghost, {*admin_membership});
  ASSERT_FALSE(synced);
  // The text names the outer operation first and then the step that failed, so a missing user
  // shows up at the step that adds the group.
  EXPECT_TRUE(synced.error().Text().starts_with("sync primary group: add cognito user to group: "))
      << synced.error().Text();
  auto tenant = sync.SyncPrimaryTenant(ctx_, ghost, {*admin_membership});
  ASSERT_FALSE(tenant);
  EXPECT_TRUE(tenant.error().Text().starts_with("sync primary tenant: cognito set tenant attribute: "));

  ASSERT_TRUE(client_->DeleteUser(ctx_, email));
  // A deleted account gets the same answer as a wrong password. Deleting it a second time is
  // reported as an error, not passed over.
  EXPECT_EQ(client_->Login(ctx_, email, kNewPassword).error(), ErrUnauthenticated());
  auto deleted = client_->DeleteUser(ctx_, email);
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(deleted.error().Text().starts_with("delete cognito user: "));
  EXPECT_EQ(ServiceErrorCode(deleted.error()), "UserNotFoundException");
}

TEST_F(CognitoServicesTest, MFAStatusReadsPreferenceApartFromTheList) {
  const std::string email = ReadyUser("mfa-status");
  auto tokens = client_->Login(ctx_, email, kNewPassword);
  ASSERT_TRUE(tokens) << tokens.error().Text();
  // The preference is written directly through admin_ to get a mixed state: not enabled, yet
  // preferred. A status that derived one value from the other would get one of the two checks
  // below wrong.
  auto set = admin_->SetUserMFAPreference(
      ctx_, {{"AccessToken", tokens->access_token},
             {"SoftwareTokenMfaSettings", {{"Enabled", false}, {"PreferredMfa", true}}}});
  ASSERT_TRUE(set) << set.error().Text();
  auto status = client_->GetMFAStatus(ctx_, tokens->access_token);
  ASSERT_TRUE(status) << status.error().Text();
  EXPECT_FALSE(status->enabled);
  EXPECT_EQ(status->preferred_mfa, "SOFTWARE_TOKEN_MFA");

  auto bad_token = client_->GetMFAStatus(ctx_, "not-a-token");
  ASSERT_FALSE(bad_token);
  EXPECT_TRUE(bad_token.error().Text().starts_with("cognito get user: "));
  // The access token is good here, so the refusal comes from the missing authenticator and not
  // from the sign-in.
  auto bad_enable = client_->EnableMFA(ctx_, tokens->access_token);
  ASSERT_FALSE(bad_enable) << "no verified authenticator yet";
  EXPECT_TRUE(bad_enable.error().Text().starts_with("cognito enable MFA: "));
}

TEST_F(CognitoServicesTest, TokensOfAnotherPoolAreRefused) {
  auto other_pool = admin_->Call(ctx_, "CreateUserPool", {{"PoolName", testsupport::UniqueName("other-pool")}},
                                 cloud::Signing::kSigned);
  ASSERT_TRUE(other_pool) << other_pool.error().Text();
  const std::string other_id = base::JsonString((*other_pool)["UserPool"], "Id");
  auto other_client = admin_->Call(ctx_, "CreateUserPoolClient",
                                   {{"UserPoolId", other_id},
                                    {"ClientName", "other"},
                                    {"ExplicitAuthFlows", {"ALLOW_USER_PASSWORD_AUTH"}},
                                    {"ReadAttributes", {"email"}}},
                                   cloud::Signing::kSigned);
  ASSERT_TRUE(other_client) << other_client.error().Text();
  // The group has to exist before CreateUser below, because the role "admin" is used as the group
  // name and a missing group makes that call fail.
  ASSERT_TRUE(admin_->Call(ctx_, "CreateGroup", {{"UserPoolId", other_id}, {"GroupName", "admin"}},
                           cloud::Signing::kSigned));
  Client other(NewCognitoIdentityProvider(cloud_config_),
               Config{other_id, base::JsonString((*other_client)["UserPoolClient"], "ClientId"), config_.region}, nullptr);
  const std::string email = NewEmail("stranger");
  ASSERT_TRUE(other.CreateUser(ctx_, email, kTempPassword, "admin", "t"));
  ASSERT_TRUE(other.SetUserPassword(ctx_, email, kNewPassword, true));
  auto tokens = other.Login(ctx_, email, kNewPassword);
  ASSERT_TRUE(tokens) << tokens.error().Text();

  // The token is genuine but names the other pool as its issuer. It was also issued to another app
  // client, so getting the issuer error shows that the issuer is checked before the audience.
  auto result = verifier_->VerifyToken(ctx_, tokens->id_token);
  ASSERT_FALSE(result);
  // The local pools share one signing key, so the signature holds and the issuer decides.
  EXPECT_EQ(result.error(), ErrInvalidTokenIssuer()) << result.error().Text();
}

// Many bound calls signing at once: the keys from one exchange sign them all,
// and callers that find no keys share one exchange.
TEST_F(CognitoServicesTest, ConcurrentSignedRequestsShareTheKeysOfOneExchange) {
  const std::string email = ReadyUser("burst");
  auto tokens = client_->Login(ctx_, email, kNewPassword);
  ASSERT_TRUE(tokens) << tokens.error().Text();
  const IdentityPoolConfig pool_config = LoadIdentityPoolConfigFromEnv();
  // One exchange is two HTTP calls, GetId and then GetCredentialsForIdentity, so counting each
  // operation shows whether a whole exchange was repeated.
  auto http = std::make_shared<testsupport::fake::CountingHttpClient>();  // the identity-pool calls, by operation
  auto identity_config = cloud::LoadDefaultConfig({.region = pool_config.region, .credentials = nullptr, .http = http});
  ASSERT_TRUE(identity_config) << identity_config.error().Text();
  // These two identity-pool operations need no signature: the ID token in the request is what
  // proves the user.
  identity_config->credentials = nullptr;
  auto provider = NewDynamicCredentialsProvider(
      NewIdentityPoolClientWithAPI(NewCloudIdentityPoolAPI(*identity_config), pool_config));
  ASSERT_TRUE(provider->RefreshForSignIn(ctx_, tokens->id_token));
  EXPECT_EQ(http->Count("GetId"), 1);
  EXPECT_EQ(http->Count("GetCredentialsForIdentity"), 1);

  cloud::Config signed_config = cloud_config_;
  signed_config.credentials = provider;
  cloud::DynamoDBClient dynamo(signed_config);
  const std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
  const base::Context call = WithToken(ctx_, tokens->id_token);
  constexpr int kCallers = 16;
  constexpr int kRequestsEach = 10;
  // Runs the request from 16 threads, 10 times each, 160 calls in all, and returns how many
  // failed. The threads share one request object, so whatever it touches must stand concurrent
  // use.
  auto burst = [&](auto request) {
    std::atomic<int> failed{0};
    std::vector<std::jthread> callers;
    for (int i = 0; i < kCallers; ++i) {
      // The index is captured by value because the loop goes on changing it while the threads run.
      callers.emplace_back([&, i] {
        for (int r = 0; r < kRequestsEach; ++r) {
          if (!request(i, r)) failed++;
        }
      });
    }
    // Destroying a jthread joins it, so clearing the vector waits for every caller before the
    // failure count is read.
    callers.clear();
    return failed.load();
  };

  // A burst of signed requests within one key lifetime (about 90 seconds here):
  // at most one renewal, should the machine pause past the renewal margin.
  http->Reset();
  // The items do not exist and need not: reading a missing key succeeds with no item, so only
  // signing or transport trouble counts as a failure.
  EXPECT_EQ(burst([&](int i, int r) {
              auto got = dynamo.GetItem(call, {{"TableName", table},
                                               {"Key", cloud::attr::Key("BURST#" + std::to_string(i), std::to_string(r))}});
              if (!got) ADD_FAILURE() << got.error().Text();
              return static_cast<bool>(got);
            }),
            0);
  // The counters were reset after the sign-in exchange, so the usual value is 0 and the 1 allows
  // for a single renewal.
  EXPECT_LE(http->Count("GetId"), 1);
  EXPECT_LE(http->Count("GetCredentialsForIdentity"), 1);

  // Without keys, concurrent callers wait for one exchange and share its keys.
  provider->Clear();
  http->Reset();
  std::mutex mu;
  std::set<std::string> keys_seen;
  EXPECT_EQ(burst([&](int, int) {
              auto keys = provider->Retrieve(call);
              if (!keys) {
                ADD_FAILURE() << keys.error().Text();
                return false;
              }
              // The callers insert from 16 threads, and std::set needs a lock for that.
              std::lock_guard lock(mu);
              keys_seen.insert(keys->access_key_id);
              return true;
            }),
            0);
  // Exactly one is expected here, not at most one, because an empty provider has to make an
  // exchange. All 160 retrievals must then show the same access key id.
  EXPECT_EQ(http->Count("GetId"), 1);
  EXPECT_EQ(http->Count("GetCredentialsForIdentity"), 1);
  EXPECT_EQ(keys_seen.size(), 1u);
}

TEST_F(CognitoServicesTest, ExchangeFaults) {
  const IdentityPoolConfig pool_config = LoadIdentityPoolConfigFromEnv();
  // Building the client for a pool id that does not exist succeeds. The fault appears only when
  // the first exchange calls the service.
  auto exchange = NewIdentityPoolClient(ctx_, "us-east-1:00000000-0000-0000-0000-000000000000", pool_config.region,
                                        pool_config.user_pool_id);
  ASSERT_TRUE(exchange) << exchange.error().Text();
  auto provider = NewDynamicCredentialsProvider(*exchange);
  auto refreshed = provider->RefreshForSignIn(ctx_, "some-token");
  ASSERT_FALSE(refreshed);
  // The prefixes show how far it got: the provider's refresh failed in the exchange's first step,
  // getting the identity id, before any keys were requested.
  EXPECT_TRUE(refreshed.error().Text().starts_with("refresh identity pool credentials: identity pool get id: "))
      << refreshed.error().Text();
}

}  // namespace
}  // namespace tolvia::infrastructure::cognito
