// What the user pool itself cannot be made to answer: empty answers, a
// verification status of "ERROR", faults the pool does not produce on demand.
// Everything the pool can do is tested against the local pool in
// cognito_services_test.cpp.
#include "internal/infrastructure/cognito/client.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/login_rate_limiter.hpp"
#include "internal/infrastructure/cognito/membership_sync.hpp"
#include "internal/testsupport/fake/cloud_user_pool.hpp"

namespace tolvia::infrastructure::cognito {
namespace {

// Builds a fault shaped like a service answer: the code sits in the attached detail, where
// ServiceErrorCode can find it, and is repeated in the text. With code "InternalErrorException"
// and message "down" the text is "api error InternalErrorException: down". The HTTP status is 400
// for every code, so tests using this helper can tell faults apart by code and message only.
base::Error ServiceFault(const std::string& code, const std::string& message) {
  auto detail = std::make_shared<cloud::ServiceError>();
  detail->service = "CognitoIdentityProvider";
  detail->code = code;
  detail->message = message;
  detail->http_status = 400;
  return base::Error::WithDetail("api error " + code + ": " + message, detail);
}

// GoogleTest builds a new fixture for each test, so scripted answers, recorded calls and the count
// of sign-in attempts start afresh. That matters for the limiter NewClient adds, which allows 5
// attempts per user name: a test that signs in the same name more often than that would meet the
// limiter rather than the scripted pool.
class CognitoClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = std::make_shared<testsupport::fake::CloudUserPool>();
    // The settings are filled by position: user pool id, client id, region. Tests below look for
    // the first two again in the requests sent.
    client_ = NewClient(pool_, Config{"us-east-1_Pool", "client-1", "us-east-1"});
  }
  std::shared_ptr<testsupport::fake::CloudUserPool> pool_;
  std::shared_ptr<Client> client_;
};

// Queues four answers up front, and each Login call takes the next one, so the order of the Script
// lines must match the order of the calls below.
TEST_F(CognitoClientTest, LoginSendsThePasswordFlowAndReadsTheAnswer) {
  pool_->Script("InitiateAuth", base::Json{{"ChallengeName", "NEW_PASSWORD_REQUIRED"}, {"Session", "sess-1"}});
  pool_->Script("InitiateAuth", base::Json{{"ChallengeName", "SOFTWARE_TOKEN_MFA"}});
  pool_->Script("InitiateAuth",
                base::Json{{"AuthenticationResult", {{"AccessToken", "acc"}, {"IdToken", "id"}, {"ExpiresIn", 3600}}}});
  // Neither a challenge nor a token result: a Session alone is not enough to go on with, so this
  // answer has to become an error.
  pool_->Script("InitiateAuth", base::Json{{"Session", "s"}});

  auto challenge = client_->Login(base::Background(), "Ana@Example.com", "pw");
  ASSERT_TRUE(challenge) << challenge.error().Text();
  EXPECT_EQ(challenge->challenge, "NEW_PASSWORD_REQUIRED");
  EXPECT_EQ(challenge->session, "sess-1");
  // While a challenge is open no tokens exist, so the token fields stay empty and the lifetime 0.
  EXPECT_EQ(challenge->access_token, "");
  EXPECT_EQ(challenge->id_token, "");
  EXPECT_EQ(challenge->expires_in, 0);
  const base::Json sent = pool_->Calls()[0].input;
  EXPECT_EQ(sent["AuthFlow"], "USER_PASSWORD_AUTH");
  EXPECT_EQ(sent["ClientId"], "client-1");
  EXPECT_EQ(sent["AuthParameters"]["USERNAME"], "Ana@Example.com") << "the name goes to the pool as received";
  EXPECT_EQ(sent["AuthParameters"]["PASSWORD"], "pw");
  EXPECT_FALSE(sent.contains("SecretHash"));

  // A challenge without a session is still a valid result; the session is just empty, and a caller
  // that needs one has to check for it.
  auto no_session = client_->Login(base::Background(), "a", "b");
  ASSERT_TRUE(no_session);
  EXPECT_EQ(no_session->challenge, "SOFTWARE_TOKEN_MFA");
  EXPECT_EQ(no_session->session, "");

  auto tokens = client_->Login(base::Background(), "a", "b");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->access_token, "acc");
  EXPECT_EQ(tokens->id_token, "id");
  EXPECT_EQ(tokens->expires_in, 3600);
  // An empty challenge beside filled tokens is how a caller recognises a finished sign-in.
  EXPECT_EQ(tokens->challenge, "");

  auto empty = client_->Login(base::Background(), "a", "b");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "cognito: empty authentication result");
}

TEST_F(CognitoClientTest, LoginFaultsOtherThanCredentialsPassUnchanged) {
  // The capture has to be in place before Login runs, since the log entry is written during that
  // call.
  base::log::ScopedCapture capture;
  const base::Error throttled = ServiceFault("TooManyRequestsException", "Rate exceeded");
  pool_->Script("InitiateAuth", base::Fail(throttled));
  auto result = client_->Login(base::Background(), "a@x.com", "pw");
  ASSERT_FALSE(result);
  // The error comes back equal to the scripted one, with no prefix added. Throttling says nothing
  // about the password, so it must not turn into the unauthenticated error either.
  EXPECT_EQ(result.error(), throttled);
  EXPECT_FALSE(base::Is(result.error(), ErrUnauthenticated()));
  auto logged = capture.sink().Find("cognito InitiateAuth failed");
  // Exactly one entry is expected, and the assertion also guards the logged[0] reads that follow.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, base::log::Level::kError);
  // The log keeps the pool's code apart from the full text: errorType is
  // "TooManyRequestsException", error is "api error TooManyRequestsException: Rate exceeded".
  EXPECT_EQ(logged[0].Get("errorType"), "TooManyRequestsException");
  EXPECT_EQ(logged[0].Get("error"), throttled.Text());
}

TEST_F(CognitoClientTest, ChallengeAnswersWithoutTokens) {
  // A reply that asks for yet another challenge carries no tokens. After a new password only
  // tokens count as success, so this ends in an error even though a name and a session were given.
  pool_->Script("RespondToAuthChallenge", base::Json{{"ChallengeName", "MFA_SETUP"}, {"Session", "s2"}});
  auto password = client_->RespondToNewPassword(base::Background(), "u", "New-Pass1!", "sess");
  ASSERT_FALSE(password);
  EXPECT_EQ(password.error().Text(), "cognito: empty challenge authentication result");
  const base::Json sent = pool_->Calls()[0].input;
  EXPECT_EQ(sent["ChallengeName"], "NEW_PASSWORD_REQUIRED");
  EXPECT_EQ(sent["ClientId"], "client-1");
  EXPECT_EQ(sent["Session"], "sess");
  // The whole object is compared, so an additional or missing response key would fail the test
  // too.
  EXPECT_EQ(sent["ChallengeResponses"], (base::Json{{"USERNAME", "u"}, {"NEW_PASSWORD", "New-Pass1!"}}));

  // An empty object is the barest answer without tokens. The MFA step words its error differently
  // from the password step, which lets a log reader see which one got the empty reply.
  pool_->Script("RespondToAuthChallenge", base::Json::object());
  auto mfa = client_->RespondToMFA(base::Background(), "u", "123456", "sess");
  ASSERT_FALSE(mfa);
  EXPECT_EQ(mfa.error().Text(), "cognito: empty MFA challenge authentication result");
  // Recorded calls pile up within a test: index 0 is the password step above, index 1 this MFA
  // step.
  EXPECT_EQ(pool_->Calls()[1].input["ChallengeName"], "SOFTWARE_TOKEN_MFA");
  EXPECT_EQ(pool_->Calls()[1].input["ChallengeResponses"],
            (base::Json{{"USERNAME", "u"}, {"SOFTWARE_TOKEN_MFA_CODE", "123456"}}));

  const base::Error down = ServiceFault("InternalErrorException", "boom");
  pool_->Script("RespondToAuthChallenge", base::Fail(down));
  auto other = client_->RespondToNewPassword(base::Background(), "u", "x", "s");
  ASSERT_FALSE(other);
  // The fault returns without a prefix here, whereas RespondToMFA puts "cognito MFA challenge
  // failed: " in front of its own.
  EXPECT_EQ(other.error(), down) << "only the invalid-password fault is mapped";
}

// A call that the pool answers without a fault is not yet a verified code; the Status field
// decides. "ERROR" is taken as a refused code and carries that reason, while a missing status
// carries none, because nothing in such a reply says the code was wrong.
TEST_F(CognitoClientTest, SoftwareTokenVerificationNeedsASuccessStatus) {
  struct Case {
    std::string name;
    base::Json answer;
    std::string want_error;  // "" = success
    std::string_view want_reason;
  };
  const std::vector<Case> cases = {
      {"success", {{"Status", "SUCCESS"}, {"Session", "s"}}, "", ""},
      {"error status", {{"Status", "ERROR"}}, "cognito verify software token: verification status \"ERROR\"",
       application::ports::sign_in_refusal::kCodeRefused},
      {"no status", base::Json::object(), "cognito verify software token: verification status missing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pool_->Script("VerifySoftwareToken", c.answer);
    auto verified = client_->VerifyMFAToken(base::Background(), "access", "123456");
    if (c.want_error.empty()) {
      EXPECT_TRUE(verified) << verified.error().Text();
    } else {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error().Text(), c.want_error);
      EXPECT_EQ(verified.error().Reason(), c.want_reason);
    }
    // The request is checked for failing cases as well. The last recorded call is used because the
    // calls of earlier cases remain in the list.
    EXPECT_EQ(pool_->Calls().back().input, (base::Json{{"AccessToken", "access"}, {"UserCode", "123456"}}));
  }
}

// A reply without the secret counts as success with an empty string, so the caller must test for
// emptiness before showing anything to the user.
TEST_F(CognitoClientTest, AssociateWithoutSecretIsEmptyAndNoError) {
  pool_->Script("AssociateSoftwareToken", base::Json{{"Session", "x"}});
  auto secret = client_->AssociateMFAToken(base::Background(), "access");
  ASSERT_TRUE(secret);
  EXPECT_EQ(*secret, "");
}

// The local pool answers one page of groups; a longer list comes in pages,
// each asked for with the previous page's token.
TEST_F(CognitoClientTest, GroupMembershipReadsEveryPage) {
  const base::Context ctx = base::Background();
  // Each run queues one full listing: a first page with a token for the next, and a last page
  // without one, which ends the reading. Answers are used up, so every lookup needs its own run.
  auto two_pages = [&] {
    pool_->Script("AdminListGroupsForUser",
                  base::Json{{"Groups", {{{"GroupName", "admin"}}}}, {"NextToken", "page-2"}});
    pool_->Script("AdminListGroupsForUser", base::Json{{"Groups", {{{"GroupName", "treasurer"}}}}});
  };
  two_pages();
  // "treasurer" appears only on the second page; a lookup that stopped after the first would
  // answer false.
  auto on_second = client_->IsUserInGroup(ctx, "ana@example.com", "treasurer");
  ASSERT_TRUE(on_second) << on_second.error().Text();
  EXPECT_TRUE(*on_second);
  const auto calls = pool_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  // Comparing the full object also proves that the first request carries no NextToken.
  EXPECT_EQ(calls[0].input, (base::Json{{"UserPoolId", "us-east-1_Pool"}, {"Username", "ana@example.com"}}));
  EXPECT_EQ(base::JsonString(calls[1].input, "NextToken"), "page-2");

  two_pages();
  auto in_none = client_->IsUserInGroup(ctx, "ana@example.com", "auditor");
  ASSERT_TRUE(in_none) << in_none.error().Text();
  EXPECT_FALSE(*in_none);
  // The count runs over the whole test: two pages for the first lookup and two for this one make
  // 4, so a false answer comes only after the last page.
  EXPECT_EQ(pool_->Count("AdminListGroupsForUser"), 4);
}

// Runs each row's operation against a scripted fault and checks the text put in front of it. Login
// and RespondToNewPassword have no row, since they hand such a fault back without a prefix.
TEST_F(CognitoClientTest, FaultsOfEveryOperationAreWrapped) {
  const base::Error fault = ServiceFault("InternalErrorException", "down");
  struct Case {
    std::string op;
    std::function<base::Error(Client&)> run;
    std::string prefix;
  };
  // The lambdas in the table hold this context by reference, so it must outlive them.
  const base::Context ctx = base::Background();
  const std::vector<Case> cases = {
      {"AdminCreateUser", [&](Client& c) { return base::ErrorOf(c.CreateUser(ctx, "e", "p", "admin", "t")); },
       "create cognito user: "},
      {"AdminCreateUser", [&](Client& c) { return base::ErrorOf(c.CreateAccount(ctx, "e", "p", "t")); },
       "create cognito user: "},
      {"AdminAddUserToGroup", [&](Client& c) { return base::ErrorOf(c.AddUserToGroup(ctx, "e", "admin")); },
       "add cognito user to group: "},
      {"AdminListGroupsForUser", [&](Client& c) { return base::ErrorOf(c.IsUserInGroup(ctx, "e", "admin")); },
       "cognito list groups for user: "},
      {"AdminRemoveUserFromGroup", [&](Client& c) { return base::ErrorOf(c.RemoveUserFromGroup(ctx, "e", "admin")); },
       "remove cognito user from group: "},
      {"AdminDeleteUser", [&](Client& c) { return base::ErrorOf(c.DeleteUser(ctx, "e")); }, "delete cognito user: "},
      {"AdminSetUserPassword", [&](Client& c) { return base::ErrorOf(c.SetUserPassword(ctx, "e", "p", true)); },
       "cognito set user password: "},
      {"AdminUpdateUserAttributes", [&](Client& c) { return base::ErrorOf(c.SetTenantAttribute(ctx, "e", "t")); },
       "cognito set tenant attribute: "},
      {"AssociateSoftwareToken", [&](Client& c) { return base::ErrorOf(c.AssociateMFAToken(ctx, "a")); },
       "cognito associate software token: "},
      {"VerifySoftwareToken", [&](Client& c) { return base::ErrorOf(c.VerifyMFAToken(ctx, "a", "1")); },
       "cognito verify software token: "},
      {"SetUserMFAPreference", [&](Client& c) { return base::ErrorOf(c.EnableMFA(ctx, "a")); }, "cognito enable MFA: "},
      {"SetUserMFAPreference", [&](Client& c) { return base::ErrorOf(c.DisableMFA(ctx, "a")); },
       "cognito disable MFA: "},
      {"GetUser", [&](Client& c) { return base::ErrorOf(c.GetMFAStatus(ctx, "a")); }, "cognito get user: "},
      {"RespondToAuthChallenge", [&](Client& c) { return base::ErrorOf(c.RespondToMFA(ctx, "u", "1", "s")); },
       "cognito MFA challenge failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    pool_->Script(c.op, base::Fail(fault));
    base::Error err = c.run(*client_);
    ASSERT_TRUE(err);
    // For the GetMFAStatus row this reads "cognito get user: api error InternalErrorException:
    // down".
    EXPECT_EQ(err.Text(), c.prefix + fault.Text());
    EXPECT_TRUE(base::Is(err, fault)) << "the pool's fault stays reachable";
    // The code is still found through the wrapping, so callers can branch on it without parsing
    // the text.
    EXPECT_EQ(ServiceErrorCode(err), "InternalErrorException");
    EXPECT_EQ(err.Reason(), "") << "a fault of the pool gives no reason";
  }
}

// An expired authenticator code, at sign-in or at enrolment, is refused as the
// request's code (reason "code_refused") with the pool's text, like a wrong one
// (cognito_services_test.cpp); the pool's other refusals keep their own kind.
TEST_F(CognitoClientTest, AnExpiredCodesRefusalSaysSoByItsKind) {
  struct Case {
    std::string pool_code;
    bool code_refused;
  };
  const std::vector<Case> cases = {
      {"ExpiredCodeException", true},
      {"InternalErrorException", false},
      {"TooManyRequestsException", false},
  };
  const base::Context ctx = base::Background();
  using Road = std::pair<std::string, std::function<base::Error(Client&)>>;
  // The two ways an authenticator code reaches the pool: answering the sign-in challenge and
  // confirming enrolment. With three pool codes each, the loops below make 6 rounds.
  const std::vector<Road> roads = {
      {"RespondToAuthChallenge", [&](Client& c) { return base::ErrorOf(c.RespondToMFA(ctx, "u", "123456", "s")); }},
      {"VerifySoftwareToken", [&](Client& c) { return base::ErrorOf(c.VerifyMFAToken(ctx, "a", "123456")); }},
  };
  for (const auto& [op, run] : roads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(op + " " + c.pool_code);
      const base::Error fault = ServiceFault(c.pool_code, "no");
      pool_->Script(op, base::Fail(fault));
      const base::Error err = run(*client_);
      ASSERT_TRUE(err);
      EXPECT_TRUE(base::Is(err, fault));
      EXPECT_EQ(ServiceErrorCode(err), c.pool_code);
      EXPECT_EQ(err.Reason(), c.code_refused ? application::ports::sign_in_refusal::kCodeRefused : "");
      // Only the expired code is turned into a validation error on the "code" field; the others
      // keep the code the fault already had and name no field.
      EXPECT_EQ(err.Code(), c.code_refused ? base::ErrorCode::kValidation : fault.Code());
      EXPECT_EQ(err.Field(), c.code_refused ? "code" : "");
    }
  }
}

// With neither provider nor limiter, every call must come back as a failed result instead of
// dereferencing null.
TEST(CognitoClientWithoutPoolTest, EveryOperationFailsWithoutCrashing) {
  Client client(nullptr, Config{}, nullptr);
  const base::Context ctx = base::Background();
  EXPECT_FALSE(client.Login(ctx, "u", "p"));
  EXPECT_FALSE(client.RespondToNewPassword(ctx, "u", "p", "s"));
  EXPECT_FALSE(client.RespondToMFA(ctx, "u", "1", "s"));
  EXPECT_FALSE(client.AssociateMFAToken(ctx, "a"));
  EXPECT_FALSE(client.VerifyMFAToken(ctx, "a", "1"));
  EXPECT_FALSE(client.EnableMFA(ctx, "a"));
  EXPECT_FALSE(client.DisableMFA(ctx, "a"));
  EXPECT_FALSE(client.GetMFAStatus(ctx, "a"));
  EXPECT_FALSE(client.CreateUser(ctx, "e", "p", "admin", "t"));
  EXPECT_FALSE(client.CreateAccount(ctx, "e", "p", "t"));
  EXPECT_FALSE(client.AddUserToGroup(ctx, "e", "admin"));
  EXPECT_FALSE(client.IsUserInGroup(ctx, "e", "admin"));
  EXPECT_FALSE(client.RemoveUserFromGroup(ctx, "e", "admin"));
  EXPECT_FALSE(client.DeleteUser(ctx, "e"));
  EXPECT_FALSE(client.SetUserPassword(ctx, "e", "p", false));
  auto err = client.SetTenantAttribute(ctx, "e", "t");
  ASSERT_FALSE(err);
  // The same prefix as for a pool fault stands before the inner text, so a missing provider is
  // reported through the usual wrapping.
  EXPECT_EQ(err.error().Text(), "cognito set tenant attribute: cognito: user pool service client not configured");
  MembershipSync sync(nullptr);
  auto staff = domain::entity::NewStaff("t1", "Ana", "ana@example.com", domain::entity::kStaffRoleAdmin);
  // The staff record must exist before it is dereferenced; one record is enough to make the sync
  // need its absent pool client.
  ASSERT_TRUE(staff);
  EXPECT_FALSE(sync.SyncPrimaryGroup(ctx, "ana@example.com", {*staff}));
  EXPECT_TRUE(sync.SyncPrimaryGroup(ctx, "ana@example.com", {})) << "an empty list needs no pool";
}

TEST(CognitoLoadConfigTest, SettingsAndTheirFallbacks) {
  struct Case {
    std::map<std::string, std::string> env;
    Config want;
  };
  const char* names[] = {"COGNITO_USER_POOL_ID", "COGNITO_APP_CLIENT_ID", "COGNITO_CLIENT_ID", "COGNITO_REGION"};
  // Holds the process's own values so that they can be put back; nullopt marks a variable that was
  // not set, as distinct from one set to an empty string.
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* n : names) {
    if (const char* v = std::getenv(n)) saved[n] = v; else saved[n] = std::nullopt;
  }
  // In the first row both client ids are set and COGNITO_APP_CLIENT_ID wins, giving "a". In the
  // second it is set but empty, which counts as absent, so "c" is used. The last row expects empty
  // settings, which holds when no fallback values were configured at build time.
  const std::vector<Case> cases = {
      {{{"COGNITO_USER_POOL_ID", "p"}, {"COGNITO_APP_CLIENT_ID", "a"}, {"COGNITO_CLIENT_ID", "c"}, {"COGNITO_REGION", "r"}},
       {"p", "a", "r"}},
      {{{"COGNITO_APP_CLIENT_ID", ""}, {"COGNITO_CLIENT_ID", "c"}}, {"", "c", ""}},
      {{}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    // Every variable is cleared before each row; otherwise "p" from the first row would still be
    // the pool id in the second.
    for (const char* n : names) ::unsetenv(n);
    for (const auto& [k, v] : c.env) ::setenv(k.c_str(), v.c_str(), 1);
    Config got = LoadConfigFromEnv();
    // These checks are EXPECT rather than ASSERT, so a mismatch does not leave the test early and
    // the restoring loop below still runs.
    EXPECT_EQ(got.user_pool_id, c.want.user_pool_id);
    EXPECT_EQ(got.client_id, c.want.client_id);
    EXPECT_EQ(got.region, c.want.region);
  }
  for (const auto& [k, v] : saved) {
    if (v) ::setenv(k.c_str(), v->c_str(), 1); else ::unsetenv(k.c_str());
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::cognito
