// AuthController: the sign-in road's records, texts and session, with the user
// pool's sign-in answers and the credentials exchange as test doubles (they are
// driven through every refusal), memberships on the local services' table.

#include "internal/adapters/controller/auth_controller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <functional>

#include "internal/testsupport/signin.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/session_store.hpp"
#include "internal/base/text.hpp"
#include "internal/base/time.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/sign_in.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/application/tenant/get_tenant.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/infrastructure/cognito/session_store.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/version/version.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace cognito = infrastructure::cognito;
using base::Json;
using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::AddTenant;
using testsupport::ErrorText;
using testsupport::UniqueEmail;

cognito::AuthenticationResult Tokens(const std::string& id = "ID", const std::string& access = "ACCESS") {
  cognito::AuthenticationResult r;
  r.id_token = id;
  r.access_token = access;
  r.expires_in = 3600;
  return r;
}

// An ID token as the pool hands it out, issued `issued_ago` seconds before this
// machine's now (negative: in this machine's future). Only its claims are read.
std::string IssuedToken(long long issued_ago) {
  const long long iat = base::UnixSeconds(base::Now()) - issued_ago;
  const Json claims = {{"iat", iat}, {"exp", iat + 3600}, {"token_use", "id"}};
  return base::Base64URLEncode(R"({"alg":"RS256","kid":"k"})") + "." + base::Base64URLEncode(claims.dump()) + ".c2ln";
}

class AuthControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = std::make_shared<testsupport::fake::SignInPool>();
    refresher_ = std::make_shared<testsupport::fake::CredentialsRefresher>();
    session_ = std::make_shared<cognito::SessionStore>();
  }

  // Memberships on the local services (skips without them).
  bool OpenStore() {
    if (!testsupport::LoadServicesEnv()) return false;
    auto store = testsupport::OpenTestStore();
    if (!store) return false;
    s_ = *store;
    return true;
  }

  void AddMember(const std::string& tenant, const std::string& email, const domain::entity::StaffRole& role,
                 bool active = true) {
    auto m = domain::entity::NewStaff(tenant, "Ana Admin", email, role);
    ASSERT_TRUE(m);
    if (!active) m->Deactivate();
    ASSERT_TRUE(s_.staff->Create(ctx_, *m));
  }

  std::shared_ptr<AuthController> Controller(bool with_store = true) {
    AuthControllerDeps d;
    d.auth = wrapper_;
    d.login = pool_;
    d.mfa = pool_;
    d.refresher = refresher_;
    d.session = session_;
    if (with_store && s_.staff) {
      d.staff_repo = s_.staff;
      d.get_tenant = application::tenant::NewGetTenant(s_.tenants);
      d.recorder = application::staff::NewRecordStaffVersion(s_.staff);
      d.accept_invitation_on_first_login =
          application::invitation::NewAcceptInvitationOnFirstLogin(s_.invitations, s_.staff, nullptr);
    }
    return NewAuthController(std::move(d));
  }

  // An earlier user's session (another window or tab), which a sign-in that
  // fails or is refused leaves as it is and one that succeeds replaces whole.
  void EarlierUser() {
    session_->SignIn("OLD-ID", "OLD-ACCESS", "old-tenant");
  }
  void ExpectEarlierUserKept() {
    EXPECT_EQ(session_->GetToken(), "OLD-ID");
    EXPECT_EQ(session_->GetAccessToken(), "OLD-ACCESS");
    EXPECT_EQ(session_->GetActiveTenant(), "old-tenant");
    EXPECT_EQ(session_->EndOf("OLD-ID"), application::ports::TokenEnd::kNone);
  }
  void ExpectSessionEmpty() {
    EXPECT_EQ(session_->GetToken(), "");
    EXPECT_EQ(session_->GetAccessToken(), "");
    EXPECT_EQ(session_->GetActiveTenant(), "");
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::shared_ptr<testsupport::fake::SignInPool> pool_;
  std::shared_ptr<testsupport::fake::CredentialsRefresher> refresher_;
  std::shared_ptr<cognito::SessionStore> session_;
  std::shared_ptr<testsupport::fake::MemberWrapper> wrapper_ = std::make_shared<testsupport::fake::MemberWrapper>();
};

TEST_F(AuthControllerTest, AChallengeIsAnsweredWithItsSessionOnly) {
  EarlierUser();
  cognito::AuthenticationResult challenge;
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

TEST_F(AuthControllerTest, SignInFailureTexts) {
  struct Case {
    const char* name;
    base::Error pool_error;
    const char* text;
    std::string_view reason;  // the kind's reason, which the interface words
  };
  const Case cases[] = {
      {"wrong password", application::ports::ErrUnauthenticated(), "unauthenticated",
       application::ports::session_end::kCredentials},
      {"limiter", cognito::ErrTooManyLoginAttempts(), "too many login attempts",
       application::ports::sign_in_refusal::kThrottled},
      {"other", base::Error::New("cognito: empty authentication result"),
       "login failed: cognito: empty authentication result", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EarlierUser();
    refresher_->events.clear();
    pool_->answer = base::Fail(c.pool_error);
    auto res = Controller(false)->Login("ana@example.com", "x");
    EXPECT_EQ(ErrorText(res), c.text);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Reason(), c.reason);
    EXPECT_EQ(res.error().Field(), "");
    EXPECT_TRUE(base::Is(res.error(), c.pool_error));
    ExpectEarlierUserKept();
    EXPECT_TRUE(refresher_->events.empty()) << "the session's keys stay";
  }

  EarlierUser();
  pool_->answer = base::Fail(cognito::ErrPasswordPolicy());
  EXPECT_EQ(ErrorText(Controller(false)->RespondToNewPassword("a@example.com", "weak", "S")), kPasswordPolicyMessage);
  ExpectEarlierUserKept();
  pool_->answer = base::Fail(base::Error::New("InvalidParameterException"));
  EXPECT_EQ(ErrorText(Controller(false)->RespondToNewPassword("a@example.com", "x", "S")),
            "password change failed: InvalidParameterException");
  // The pool's refusal of the code keeps its kind, which the interface words.
  pool_->answer = base::Fail(base::Error::New(application::ports::CodeRefused(),
                                              "cognito MFA challenge failed: CodeMismatchException"));
  auto code = Controller(false)->RespondToMFA("a@example.com", "123456", "S");
  EXPECT_EQ(ErrorText(code), "MFA verification failed: cognito MFA challenge failed: CodeMismatchException");
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().Reason(), application::ports::sign_in_refusal::kCodeRefused);
  ExpectEarlierUserKept();
  // A challenge answer changes none of it either.
  pool_->answer = cognito::AuthenticationResult{"", "", 0, "SOFTWARE_TOKEN_MFA", "S2"};
  ASSERT_TRUE(Controller(false)->Login("a@example.com", "x"));
  ExpectEarlierUserKept();
  EXPECT_TRUE(refresher_->events.empty());

  AuthControllerDeps none;
  none.session = session_;
  EXPECT_EQ(ErrorText(NewAuthController(none)->Login("a@example.com", "x")), "cognito login client not configured");
}

TEST_F(AuthControllerTest, AFailedKeysExchangeStoresNothing) {
  struct Case {
    const char* name;
    std::function<base::Result<Json>(AuthController&)> call;
    const char* prefix;
    std::string_view reason;  // the password road's refusal is worded by it; the others by their text
  };
  const Case cases[] = {
      {"login", [](AuthController& c) { return c.Login("a@example.com", "p"); },
       "login failed: could not obtain AWS credentials — check your internet connection: ",
       application::ports::sign_in_refusal::kKeysUnavailable},
      {"new password", [](AuthController& c) { return c.RespondToNewPassword("a@example.com", "p", "S"); },
       "Tu contraseña se cambió correctamente, pero no se pudo iniciar la sesión — revisa tu conexión a internet "
       "e inicia sesión nuevamente con tu NUEVA contraseña: ", ""},
      {"code", [](AuthController& c) { return c.RespondToMFA("a@example.com", "123456", "S"); },
       "Tu código de verificación se validó correctamente, pero no se pudo iniciar la sesión — revisa tu conexión "
       "a internet e inicia sesión nuevamente: ", ""},
  };
  pool_->answer = Tokens();
  refresher_->fail_with = base::Error::New(base::Unavailable(), "refresh identity pool credentials: offline");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EarlierUser();
    auto res = c.call(*Controller(false));
    EXPECT_EQ(ErrorText(res), std::string(c.prefix) + "refresh identity pool credentials: offline");
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Reason(), c.reason);
    EXPECT_EQ(res.error().Code(), base::ErrorCode::kUnavailable) << "the exchange's own kind stays";
    ExpectEarlierUserKept();
    EXPECT_TRUE(refresher_->Cleared()) << "whatever the exchange left is dropped";
  }
}

TEST_F(AuthControllerTest, ASignedInUserGetsKeysTheFirstActiveCommunityAndAVersionRecord) {
  if (!OpenStore()) GTEST_SKIP() << "local cloud services are not running";
  const std::string email = UniqueEmail("ana");
  const std::string one = AddTenant(s_, "Una");
  const std::string two = AddTenant(s_, "Otra");
  // Memberships are listed by tenant id: the first is inactive, the second active.
  const std::string first = std::min(one, two);
  const std::string second = std::max(one, two);
  AddMember(first, email, kStaffRoleAdmin, /*active=*/false);
  AddMember(second, email, kStaffRoleTreasurer);
  EarlierUser();
  pool_->answer = Tokens("NEW-ID", "NEW-ACCESS");

  auto res = Controller()->Login(email, "Secret1!");
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ(*res, (Json{{"accessToken", "NEW-ACCESS"}, {"idToken", "NEW-ID"}, {"expiresIn", 3600}}));
  EXPECT_EQ(refresher_->events, (std::vector<std::string>{"refresh:NEW-ID:NEW-ID"}));
  EXPECT_EQ(session_->GetActiveTenant(), second);
  EXPECT_EQ(session_->GetToken(), "NEW-ID");
  EXPECT_EQ(session_->GetAccessToken(), "NEW-ACCESS");
  EXPECT_EQ(session_->EndOf("OLD-ID"), application::ports::TokenEnd::kReplaced)
      << "the page of the replaced session is told another sign-in ended it";

  // The version record is written beside the answer: it lands a moment later.
  auto primary = s_.staff->FindByEmail(ctx_, email);
  for (int i = 0; i < 100 && primary && primary->has_value() && (*primary)->AppVersion().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    primary = s_.staff->FindByEmail(ctx_, email);
  }
  ASSERT_TRUE(primary && primary->has_value());
  EXPECT_EQ((*primary)->TenantID(), first);
  EXPECT_EQ((*primary)->AppVersion(), version::CurrentVersion());
  EXPECT_EQ((*primary)->OS(), CurrentPlatform());
}

TEST_F(AuthControllerTest, ASignInWithoutAnActiveMembershipIsRefusedAndDropsItsKeys) {
  if (!OpenStore()) GTEST_SKIP() << "local cloud services are not running";
  const std::string nobody = UniqueEmail("nobody");
  const std::string inactive = UniqueEmail("inactive");
  AddMember(AddTenant(s_, "Una"), inactive, kStaffRoleAdmin, /*active=*/false);
  for (const std::string& email : {nobody, inactive}) {
    SCOPED_TRACE(email);
    EarlierUser();
    refresher_->events.clear();
    pool_->answer = Tokens();
    auto res = Controller()->Login(email, "Secret1!");
    EXPECT_EQ(ErrorText(res), "forbidden");
    EXPECT_EQ(refresher_->events, (std::vector<std::string>{"refresh:ID:ID", "clear"}));
    ExpectEarlierUserKept();
  }
}

// A loopback port that nothing listens on: taken from the system, then let go.
int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST_F(AuthControllerTest, ASignInWhileTheStoreIsDownLogsTheFailedStepAtWarning) {
  if (!testsupport::LoadServicesEnv()) GTEST_SKIP() << "local cloud services are not running";
  auto cfg = cloud::LoadDefaultConfig({});
  ASSERT_TRUE(cfg) << cfg.error().Text();
  auto down = std::make_shared<cloud::DynamoDBClient>(
      *cfg, "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
  auto sink = std::make_shared<base::log::CaptureSink>();

  AuthControllerDeps d;
  d.auth = wrapper_;
  d.login = pool_;
  d.refresher = refresher_;
  d.session = session_;
  d.staff_repo = infrastructure::dynamodb::NewStaffRepo(
      std::make_shared<infrastructure::dynamodb::ServiceClient>(down), "tolvia");
  d.logger = std::make_shared<const base::log::Logger>(sink, base::log::Level::kDebug);
  auto controller = NewAuthController(std::move(d));

  struct Case {
    const char* name;
    std::function<base::Result<Json>(AuthController&)> call;
  };
  const Case cases[] = {
      {"login", [](AuthController& c) { return c.Login("ana@example.com", "Secret1!"); }},
      {"new password", [](AuthController& c) { return c.RespondToNewPassword("ana@example.com", "Secret1!", "S"); }},
      {"code", [](AuthController& c) { return c.RespondToMFA("ana@example.com", "123456", "S"); }},
  };
  pool_->answer = Tokens();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink->Clear();
    EarlierUser();
    auto res = c.call(*controller);
    ASSERT_FALSE(res);
    EXPECT_NE(res.error().Text(), "forbidden");
    ExpectEarlierUserKept();
    const auto records = sink->Find("active community lookup failed");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, base::log::Level::kWarn);
    ASSERT_EQ(records[0].fields.size(), 1u);
    EXPECT_EQ(records[0].fields[0].key, "error");
    EXPECT_EQ(records[0].fields[0].value, res.error().Text());
  }

  // A member with no active community is refused without a warning.
  auto store_up = OpenStore();
  ASSERT_TRUE(store_up);
  sink->Clear();
  AuthControllerDeps up;
  up.login = pool_;
  up.session = session_;
  up.staff_repo = s_.staff;
  up.logger = std::make_shared<const base::log::Logger>(sink, base::log::Level::kDebug);
  EXPECT_EQ(ErrorText(NewAuthController(std::move(up))->Login(UniqueEmail("nobody"), "Secret1!")), "forbidden");
  EXPECT_TRUE(sink->Find("active community lookup failed").empty());
}

// An ID token as the pool hands it out with these role groups and the
// account's community attribute (only its claims are read).
std::string GroupsToken(const std::vector<std::string>& groups, const std::string& tenant = "") {
  const long long iat = base::UnixSeconds(base::Now());
  Json claims = {{"iat", iat}, {"exp", iat + 3600}, {"token_use", "id"}};
  if (!groups.empty()) claims["cognito:groups"] = groups;
  if (!tenant.empty()) claims["custom:tenant_id"] = tenant;
  return base::Base64URLEncode(R"({"alg":"RS256","kid":"k"})") + "." + base::Base64URLEncode(claims.dump()) + ".c2ln";
}

// The first sign-in accepts the invitation of the community whose e-mail the
// person signed in with (the account's community): it becomes the active
// community; another community's invitation stays pending for "Mis
// Invitaciones", and a token that names no community accepts nothing.
TEST_F(AuthControllerTest, FirstSignInAcceptsOnlyTheAccountsCommunitysInvitation) {
  if (!OpenStore()) GTEST_SKIP() << "local cloud services are not running";
  auto invite = [&](const std::string& tenant, const std::string& email) {
    auto inv = domain::entity::NewInvitation("inv-" + testsupport::UniqueName("i"), tenant, email, "",
                                             kStaffRoleTreasurer, "admin@example.com",
                                             s_.clock->Now() + std::chrono::hours(24));
    ASSERT_TRUE(inv);
    ASSERT_TRUE(s_.invitations->Create(ctx_, *inv));
  };
  auto status = [&](const std::string& tenant, const std::string& email) {
    auto found = s_.invitations->FindByTenantAndEmail(ctx_, tenant, email);
    return found && found->has_value() ? (*found)->Status().String() : std::string("none");
  };
  const std::string email = UniqueEmail("invited");
  const std::string tenant = AddTenant(s_, "Invitante");
  const std::string other = AddTenant(s_, "Otra");
  invite(tenant, email);
  invite(other, email);
  pool_->answer = Tokens(GroupsToken({"treasurer"}, tenant));

  auto res = Controller()->RespondToNewPassword(email, "Nueva1234!", "POOL-SESSION");
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ(pool_->last_session, "POOL-SESSION");
  EXPECT_EQ(session_->GetActiveTenant(), tenant);
  auto member = s_.staff->FindByTenantAndEmail(ctx_, tenant, email);
  ASSERT_TRUE(member && member->has_value());
  EXPECT_EQ((*member)->Role().String(), "treasurer");
  EXPECT_EQ(status(tenant, email), "accepted");
  EXPECT_EQ(status(other, email), "pending");
  auto elsewhere = s_.staff->FindByTenantAndEmail(ctx_, other, email);
  ASSERT_TRUE(elsewhere);
  EXPECT_FALSE(elsewhere->has_value());

  const std::string nameless = UniqueEmail("nameless");
  invite(tenant, nameless);
  pool_->answer = Tokens(GroupsToken({"treasurer"}));
  EXPECT_EQ(ErrorText(Controller()->RespondToNewPassword(nameless, "Nueva1234!", "S")), "forbidden");
  EXPECT_EQ(status(tenant, nameless), "pending");
}


// The invited person's account got its role group only from the accepted
// invitation: the token of the new password lacks it, so the new password
// signs in once more and the session holds the token with the group. A token
// that already carries its group is kept without a second sign-in.
TEST_F(AuthControllerTest, AFirstSignInWhoseTokenLacksTheRoleGroupSignsInAgainForOne) {
  if (!OpenStore()) GTEST_SKIP() << "local cloud services are not running";
  struct Case {
    const char* name;
    std::vector<std::string> first_groups;
    bool signs_in_again;
  };
  const Case cases[] = {
      {"no group yet", {}, true},
      {"already in its group", {"treasurer"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = UniqueEmail("nogroup");
    const std::string tenant = AddTenant(s_, "Sin Grupo");
    auto inv = domain::entity::NewInvitation("inv-" + testsupport::UniqueName("i"), tenant, email, "Nueva",
                                             kStaffRoleTreasurer, "admin@example.com",
                                             s_.clock->Now() + std::chrono::hours(24));
    ASSERT_TRUE(inv);
    ASSERT_TRUE(s_.invitations->Create(ctx_, *inv));
    const std::string first = GroupsToken(c.first_groups, tenant);
    const std::string with_group = GroupsToken({"treasurer"}, tenant) + "x";
    pool_->answer = Tokens(first, "ACCESS-1");
    pool_->login_answer = Tokens(with_group, "ACCESS-2");
    pool_->login_passwords.clear();

    auto res = Controller()->RespondToNewPassword(email, "Nueva1234!", "POOL-SESSION");
    ASSERT_TRUE(res) << ErrorText(res);
    if (c.signs_in_again) {
      EXPECT_EQ(pool_->login_passwords, std::vector<std::string>{"Nueva1234!"});
      EXPECT_EQ(session_->GetToken(), with_group);
      EXPECT_EQ(session_->GetAccessToken(), "ACCESS-2");
      EXPECT_EQ((*res)["idToken"], with_group);
    } else {
      EXPECT_TRUE(pool_->login_passwords.empty());
      EXPECT_EQ(session_->GetToken(), first);
    }
    EXPECT_EQ(session_->GetActiveTenant(), tenant);
  }
}

TEST_F(AuthControllerTest, ProfileListsEveryCommunityWithTheActiveOneMarked) {
  if (!OpenStore()) GTEST_SKIP() << "local cloud services are not running";
  const std::string email = UniqueEmail("tres");
  const std::string a = AddTenant(s_, "Alfa");
  const std::string b = AddTenant(s_, "Beta");
  const std::string missing = testsupport::UniqueName("t");  // a membership whose community is not stored
  AddMember(a, email, kStaffRoleAdmin);
  AddMember(b, email, kStaffRoleTreasurer);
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
  ASSERT_EQ((*handed)["communities"].size(), 1u);
  EXPECT_EQ((*handed)["communities"][0]["tenantId"], b);
  EXPECT_EQ((*handed)["communities"][0]["tenantName"], "Beta");
  EXPECT_EQ((*handed)["communities"][0]["isActive"], true);
  wrapper_->memberships.reset();

  wrapper_->refuse = true;
  EXPECT_EQ(ErrorText(Controller()->GetProfile("{}")), "forbidden");
}

TEST_F(AuthControllerTest, MFAWorksOnTheSessionsAccessToken) {
  auto c = Controller(false);
  EXPECT_EQ(ErrorText(c->VerifyMFA("123456")), "access token not available — please log in again");
  AuthControllerDeps no_mfa;
  no_mfa.session = session_;
  EXPECT_EQ(ErrorText(NewAuthController(no_mfa)->VerifyMFA("123456")), "MFA service not configured");

  session_->SetAccessToken("ACCESS");
  auto verified = c->VerifyMFA("654321");
  ASSERT_TRUE(verified) << ErrorText(verified);
  EXPECT_EQ(*verified, (Json{{"status", "enabled"}}));
  EXPECT_EQ(pool_->mfa_token, "ACCESS");
  EXPECT_EQ(pool_->last_code, "654321");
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

// The pool's fresh token tells the pool's time: a machine clock more than five
// minutes off refuses every sign-in road at once, saying so by its kind, with no
// keys kept and nothing stored. Within five minutes the sign-in goes on.
TEST_F(AuthControllerTest, AClockThatDisagreesWithThePoolRefusesTheSignIn) {
  struct Case {
    const char* name;
    long long issued_ago;
    bool refused;
  };
  const Case cases[] = {
      {"clock 17.5 h ahead", 63000, true},
      {"clock 6 min behind", -360, true},
      {"clock 4 min ahead", 240, false},
      {"clock 4 min behind", -240, false},
  };
  using Road = std::function<base::Result<Json>(AuthController&)>;
  const Road roads[] = {
      [](AuthController& c) { return c.Login("a@example.com", "p"); },
      [](AuthController& c) { return c.RespondToNewPassword("a@example.com", "p", "S"); },
      [](AuthController& c) { return c.RespondToMFA("a@example.com", "123456", "S"); },
  };
  for (const Case& c : cases) {
    for (const Road& road : roads) {
      SCOPED_TRACE(c.name);
      EarlierUser();
      refresher_->events.clear();
      const std::string token = IssuedToken(c.issued_ago);
      pool_->answer = Tokens(token);
      auto res = road(*Controller(false));
      if (!c.refused) {
        ASSERT_TRUE(res) << ErrorText(res);
        EXPECT_EQ(session_->GetToken(), token);
        continue;
      }
      ASSERT_FALSE(res);
      EXPECT_EQ(res.error().Code(), base::ErrorCode::kUnauthenticated);
      EXPECT_EQ(res.error().Reason(), application::ports::session_end::kClock);
      ExpectEarlierUserKept();
      EXPECT_TRUE(refresher_->events.empty()) << "no keys were fetched";
    }
  }
}

// A page whose session a later sign-in took over signs out only itself; the
// session's own page (or a sign-out naming no token) ends the session.
TEST_F(AuthControllerTest, ASignOutNamingAnotherTokenLeavesTheSession) {
  auto bound = BindAuthController(Controller(false));
  session_->SetToken("FIRST");
  session_->Clear();
  session_->SetToken("SECOND");
  session_->SetAccessToken("SECOND-ACCESS");
  auto res = testsupport::CallBound(bound, "Logout", Json::array({Json{{"token", "FIRST"}}}));
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ(session_->GetToken(), "SECOND");
  EXPECT_EQ(session_->GetAccessToken(), "SECOND-ACCESS");
  EXPECT_TRUE(refresher_->events.empty());
  ASSERT_TRUE(testsupport::CallBound(bound, "Logout", Json::array({Json{{"token", "SECOND"}}})));
  ExpectSessionEmpty();
  EXPECT_EQ(session_->EndOf("SECOND"), application::ports::TokenEnd::kSignedOut);
  EXPECT_EQ(refresher_->events, std::vector<std::string>{"clear"});
}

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
