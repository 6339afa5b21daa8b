// AuthController: the sign-in calls decoded, handed to the sign-in road and
// its answers encoded (the road itself: application/auth/sign_in_test.cpp),
// the profile, MFA and the sign-out, with the user pool's answers and the
// credentials exchange as test doubles, memberships on the local services'
// table.

#include "internal/adapters/controller/auth_controller.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/session_store.hpp"
#include "internal/application/tenant/get_tenant.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/sign_in_fixture.hpp"
#include "internal/testsupport/signin.hpp"

namespace tolvia::adapters::controller {
namespace {

using base::Json;
using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::AddTenant;
using testsupport::ErrorText;
using testsupport::UniqueEmail;

// Gives each test a controller over the fixture's own session, user-pool double and recording
// refresher. A test sets `pool_->answer` or `wrapper_->member`, makes a call and then reads the
// effect on `session_` or `refresher_->events`.
class AuthControllerTest : public testsupport::SignInFixture {
 protected:
  // With `with_store` false, or while `s_.staff` is null, the staff repository and the tenant
  // lookup stay null, so the sign-in, MFA and sign-out tests run without local services. Each
  // controller built in one test shares the same session, pool and wrapper, so state set through
  // one is seen by the next.
  std::shared_ptr<AuthController> Controller(bool with_store = true) {
    AuthControllerDeps d;
    d.auth = wrapper_;
    d.sign_in = SignInRoad(with_store);
    d.sign_out = application::auth::NewSignOut(session_, refresher_);
    d.mfa = pool_;
    d.session = session_;
    if (with_store && s_.staff) {
      d.staff_repo = s_.staff;
      d.get_tenant = application::tenant::NewGetTenant(s_.tenants);
    }
    return NewAuthController(std::move(d));
  }

  // Held by the fixture as well as by the controller, so a test can change the member, the
  // memberships or the refusal after the controller was built.
  std::shared_ptr<testsupport::fake::MemberWrapper> wrapper_ = std::make_shared<testsupport::fake::MemberWrapper>();
};

// A challenge is not yet a sign-in: its answer has empty tokens and a zero expiry beside the
// challenge and the pool's session, and the user who was signed in before must still be there
// afterwards.
TEST_F(AuthControllerTest, AChallengeIsAnsweredWithItsSessionOnly) {
  EarlierUser();
  application::ports::AuthenticationResult challenge;
  challenge.challenge = "NEW_PASSWORD_REQUIRED";
  challenge.session = "POOL-SESSION";
  pool_->answer = challenge;

  auto res = Controller(false)->Login("ana@example.com", "Temp1234");
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ(*res, Json::parse(R"({"accessToken":"","idToken":"","expiresIn":0,
                                   "challenge":"NEW_PASSWORD_REQUIRED","session":"POOL-SESSION"})"));
  EXPECT_TRUE(refresher_->events.empty()) << "no keys are fetched for a challenge";
  ExpectEarlierUserKept();
}

// The signed-in answer carries the tokens; a refusal passes as the road gave
// it, kind and all; without the road every sign-in is refused.
TEST_F(AuthControllerTest, TheSignInAnswersAreEncodedAndTheRefusalsPassUnchanged) {
  pool_->answer = Tokens("NEW-ID", "NEW-ACCESS");
  auto bound = BindAuthController(Controller(false));
  auto res = testsupport::CallBound(bound, "Login", Json::array({"ana@example.com", "Secret1!"}));
  ASSERT_TRUE(res) << ErrorText(res);
  // Compared as a whole object, so a `challenge` or `session` key in a signed-in answer would fail
  // here.
  EXPECT_EQ(*res, (Json{{"accessToken", "NEW-ACCESS"}, {"idToken", "NEW-ID"}, {"expiresIn", 3600}}));
  EXPECT_EQ(session_->GetToken(), "NEW-ID");

  // Only the pool's answer changes between these calls; the bound object stays the same. The
  // wording depends on the step and the refusal: a refused code gets the prefix "MFA verification
  // failed: ", while a password-policy refusal is replaced by one fixed message.
  pool_->answer = base::Fail(application::ports::ErrUnauthenticated());
  auto refused = testsupport::CallBound(bound, "RespondToMFA", Json::array({"ana@example.com", "123456", "S"}));
  EXPECT_EQ(ErrorText(refused), "MFA verification failed: unauthenticated");
  pool_->answer = base::Fail(application::ports::ErrPasswordPolicy());
  refused = testsupport::CallBound(bound, "RespondToNewPassword", Json::array({"ana@example.com", "weak", "S"}));
  EXPECT_EQ(ErrorText(refused), application::auth::kPasswordPolicyMessage);
  pool_->answer = base::Fail(application::ports::ErrTooManyLoginAttempts());
  refused = testsupport::CallBound(bound, "Login", Json::array({"ana@example.com", "x"}));
  ASSERT_FALSE(refused);
  // Checked by its reason and not by its text, which shows that the kind of a refusal survives the
  // bound call.
  EXPECT_EQ(refused.error().Reason(), application::ports::sign_in_refusal::kThrottled);

  // Only the session is filled in, so `sign_in` is null and Login must answer with an error
  // instead of calling through it.
  AuthControllerDeps none;
  none.session = session_;
  EXPECT_EQ(ErrorText(NewAuthController(none)->Login("a@example.com", "x")), "cognito login client not configured");
}

// The profile lists three memberships of one address, and the active one is that of the member the
// access check admitted. Here this is Beta's, so the role is treasurer although the same person is
// an administrator in Alfa.
TEST_F(AuthControllerTest, ProfileListsEveryCommunityWithTheActiveOneMarked) {
  if (!OpenStore()) GTEST_SKIP() << "local cloud services are not running";
  const std::string email = UniqueEmail("tres");
  const std::string a = AddTenant(s_, "Alfa");
  const std::string b = AddTenant(s_, "Beta");
  const std::string missing = testsupport::UniqueName("t");  // a membership whose community is not stored
  AddMember(a, email, kStaffRoleAdmin);
  AddMember(b, email, kStaffRoleTreasurer);
  // Inactive as well as without a stored community: neither keeps a membership off the list, and
  // the name it cannot read becomes an empty string.
  AddMember(missing, email, kStaffRoleTreasurer, /*active=*/false);
  auto active = s_.staff->FindByTenantAndEmail(ctx_, b, email);
  ASSERT_TRUE(active && active->has_value());
  wrapper_->member = **active;

  auto res = Controller()->GetProfile(R"({"token":"x"})");
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ((*res)["name"], "Ana Admin");
  EXPECT_EQ((*res)["role"], "treasurer");
  EXPECT_EQ((*res)["tenantName"], "Beta");
  EXPECT_EQ((*res)["activeTenantId"], b);
  ASSERT_EQ((*res)["communities"].size(), 3u);
  // Counted over the whole list, because a flag set on Beta's entry alone would not show that the
  // other two are unmarked.
  int actives = 0;
  for (const auto& c : (*res)["communities"]) {
    if (c["isActive"] == true) {
      ++actives;
      EXPECT_EQ(c["tenantId"], b);
    }
    if (c["tenantId"] == missing) {
      EXPECT_EQ(c["tenantName"], "");
    }
    EXPECT_TRUE(c.contains("status"));
  }
  EXPECT_EQ(actives, 1);

  // The memberships the access check read for the call are the profile's: it
  // does not read them again.
  wrapper_->memberships = std::vector<domain::entity::Staff>{**active};
  auto handed = Controller()->GetProfile(R"({"token":"x"})");
  ASSERT_TRUE(handed) << ErrorText(handed);
  // The store still holds three memberships for this address, so a list of one can only come from
  // the memberships the wrapper handed over.
  ASSERT_EQ((*handed)["communities"].size(), 1u);
  EXPECT_EQ((*handed)["communities"][0]["tenantId"], b);
  EXPECT_EQ((*handed)["communities"][0]["tenantName"], "Beta");
  EXPECT_EQ((*handed)["communities"][0]["isActive"], true);
  wrapper_->memberships.reset();

  wrapper_->refuse = true;
  EXPECT_EQ(ErrorText(Controller()->GetProfile("{}")), "forbidden");
}

// VerifyMFA takes a bare code and goes by the access token in the session, while the other three
// calls pass the wrapper and need a member there. Hence the order: the refusals first, then the
// token, then the member.
TEST_F(AuthControllerTest, MFAWorksOnTheSessionsAccessToken) {
  auto c = Controller(false);
  EXPECT_EQ(ErrorText(c->VerifyMFA("123456")), "access token not available — please log in again");
  // This controller lacks the MFA service and the session still lacks an access token. The answer
  // names the service, so the service is checked before the token.
  AuthControllerDeps no_mfa;
  no_mfa.session = session_;
  EXPECT_EQ(ErrorText(NewAuthController(no_mfa)->VerifyMFA("123456")), "MFA service not configured");

  session_->SetAccessToken("ACCESS");
  auto verified = c->VerifyMFA("654321");
  ASSERT_TRUE(verified) << ErrorText(verified);
  EXPECT_EQ(*verified, (Json{{"status", "enabled"}}));
  // The double records what it was handed: the token came from the session, as the call named
  // none, and the code arrived unchanged.
  EXPECT_EQ(pool_->mfa_token, "ACCESS");
  EXPECT_EQ(pool_->last_code, "654321");
  // The pool's own text is kept behind a prefix, and the reason `kCodeRefused` is kept beside it,
  // so a wrong code can be told from other failures without reading the text.
  pool_->verify_error =
      base::Error::New(application::ports::CodeRefused(), "cognito verify software token: CodeMismatchException");
  auto refused = c->VerifyMFA("000000");
  EXPECT_EQ(ErrorText(refused), "MFA verification failed: cognito verify software token: CodeMismatchException");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Reason(), application::ports::sign_in_refusal::kCodeRefused);

  auto member = domain::entity::NewStaff("t", "Ana", "ana@example.com", kStaffRoleAdmin);
  ASSERT_TRUE(member);
  wrapper_->member = *member;
  auto bound = BindAuthController(c);
  EXPECT_EQ(*testsupport::CallBound(bound, "AssociateMFA", Json::array({Json{{"token", "x"}}})),
            (Json{{"secretCode", "SECRET"}}));
  EXPECT_EQ(*testsupport::CallBound(bound, "GetMFAStatus", Json::array({Json{{"token", "x"}}})),
            (Json{{"enabled", true}, {"preferredMfa", "SOFTWARE_TOKEN_MFA"}}));
  EXPECT_EQ(*testsupport::CallBound(bound, "DisableMFA", Json::array({Json{{"token", "x"}}})),
            (Json{{"status", "disabled"}}));
}

// A page whose session a later sign-in took over signs out only itself; the
// session's own page (or a sign-out naming no token) ends the session.
TEST_F(AuthControllerTest, ASignOutNamingAnotherTokenLeavesTheSession) {
  auto bound = BindAuthController(Controller(false));
  // FIRST is set and then cleared before SECOND arrives, so the page holding FIRST names a token
  // whose session has already ended.
  session_->SetToken("FIRST");
  session_->Clear();
  session_->SetToken("SECOND");
  session_->SetAccessToken("SECOND-ACCESS");
  auto res = testsupport::CallBound(bound, "Logout", Json::array({Json{{"token", "FIRST"}}}));
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ(session_->GetToken(), "SECOND");
  EXPECT_EQ(session_->GetAccessToken(), "SECOND-ACCESS");
  // No "clear" event means that the later session's cloud keys were left in place along with its
  // tokens.
  EXPECT_TRUE(refresher_->events.empty());
  ASSERT_TRUE(testsupport::CallBound(bound, "Logout", Json::array({Json{{"token", "SECOND"}}})));
  ExpectSessionEmpty();
  // The store can still tell how a token ended after the session itself is empty.
  EXPECT_EQ(session_->EndOf("SECOND"), application::ports::TokenEnd::kSignedOut);
  EXPECT_EQ(refresher_->events, std::vector<std::string>{"clear"});
}

// An empty argument array names no token, so the sign-out ends whichever session is held.
TEST_F(AuthControllerTest, SignOutEndsTheSessionAndDropsTheKeys) {
  EarlierUser();
  auto bound = BindAuthController(Controller(false));
  auto res = testsupport::CallBound(bound, "Logout", Json::array());
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ(*res, (Json{{"success", true}}));
  ExpectSessionEmpty();
  EXPECT_EQ(refresher_->events, std::vector<std::string>{"clear"});

  // The plain-value methods check their arguments.
  EXPECT_FALSE(testsupport::CallBound(bound, "Login", Json::array({"only-one"})));
}

// With neither function nor provider the refresh reports success and the clear does nothing. Given
// an app function, the refresh hands it the token and returns its failure unchanged, even though
// there is no provider to fall back on.
TEST(AppRefresherTest, WithoutAppOrProviderTheSignInGoesOnWithoutKeys) {
  AppRefresher none(nullptr, nullptr);
  EXPECT_TRUE(none.RefreshCredentials(base::Background(), "ID"));
  none.ClearCredentials();

  std::string seen;
  AppRefresher app([&](const base::Context&, const std::string& token) {
    seen = token;
    return base::Status(base::Fail("exchange failed"));
  }, nullptr);
  auto st = app.RefreshCredentials(base::Background(), "ID-2");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "exchange failed");
  EXPECT_EQ(seen, "ID-2");
}

}  // namespace
}  // namespace tolvia::adapters::controller
