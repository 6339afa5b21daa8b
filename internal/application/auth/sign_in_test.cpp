// The sign-in road: its records, texts, keys and session, with the user pool's
// sign-in answers and the credentials exchange as test doubles (they are
// driven through every refusal), memberships and invitations on the local
// services' table.

#include "internal/application/auth/sign_in.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "internal/application/ports/request_context.hpp"
#include "internal/base/text.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/testsupport/error_text.hpp"
#include "internal/testsupport/sign_in_fixture.hpp"
#include "internal/version/version.hpp"

namespace tolvia::application::auth {
namespace {

namespace ports = application::ports;
using base::Json;
using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::AddTenant;
using testsupport::ErrorText;
using testsupport::UniqueEmail;

// An ID token as the pool hands it out with these claims and a fixed header
// (only its claims are read).
std::string TokenWith(const Json& claims) {
  return base::Base64URLEncode(R"({"alg":"RS256","kid":"k"})") + "." + base::Base64URLEncode(claims.dump()) + ".c2ln";
}

// Issued `issued_ago` seconds before this machine's now (negative: in this
// machine's future).
std::string IssuedToken(long long issued_ago) {
  const long long iat = base::UnixSeconds(base::Now()) - issued_ago;
  return TokenWith({{"iat", iat}, {"exp", iat + 3600}, {"token_use", "id"}});
}

// With these role groups and the account's community attribute.
std::string GroupsToken(const std::vector<std::string>& groups, const std::string& tenant = "") {
  const long long iat = base::UnixSeconds(base::Now());
  Json claims = {{"iat", iat}, {"exp", iat + 3600}, {"token_use", "id"}};
  if (!groups.empty()) claims["cognito:groups"] = groups;
  if (!tenant.empty()) claims["custom:tenant_id"] = tenant;
  return TokenWith(claims);
}

SignInInput Password(const std::string& email, const std::string& password) {
  return {SignInStep::kPassword, email, password, ""};
}
SignInInput NewPassword(const std::string& email, const std::string& chosen, const std::string& session) {
  return {SignInStep::kNewPassword, email, chosen, session};
}
SignInInput Code(const std::string& email, const std::string& code, const std::string& session) {
  return {SignInStep::kMFACode, email, code, session};
}

// The three steps, each ending in tokens from the pool.
const SignInInput kRoads[] = {
    Password("a@example.com", "p"),
    NewPassword("a@example.com", "p", "S"),
    Code("a@example.com", "123456", "S"),
};

using SignInTest = testsupport::SignInFixture;

TEST_F(SignInTest, SignInFailureTexts) {
  struct Case {
    const char* name;
    base::Error pool_error;
    const char* text;
    std::string_view reason;  // the kind's reason, which the interface words
  };
  const Case cases[] = {
      {"wrong password", ports::ErrUnauthenticated(), "unauthenticated", ports::session_end::kCredentials},
      {"limiter", ports::ErrTooManyLoginAttempts(), "too many login attempts", ports::sign_in_refusal::kThrottled},
      {"other", base::Error::New("cognito: empty authentication result"),
       "login failed: cognito: empty authentication result", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EarlierUser();
    refresher_->events.clear();
    pool_->answer = base::Fail(c.pool_error);
    auto res = SignInRoad(false)->Execute(ctx_, Password("ana@example.com", "x"));
    EXPECT_EQ(ErrorText(res), c.text);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Reason(), c.reason);
    EXPECT_EQ(res.error().Field(), "");
    EXPECT_TRUE(base::Is(res.error(), c.pool_error));
    ExpectEarlierUserKept();
    EXPECT_TRUE(refresher_->events.empty()) << "the session's keys stay";
  }

  EarlierUser();
  auto road = SignInRoad(false);
  pool_->answer = base::Fail(ports::ErrPasswordPolicy());
  EXPECT_EQ(ErrorText(road->Execute(ctx_, NewPassword("a@example.com", "weak", "S"))), kPasswordPolicyMessage);
  ExpectEarlierUserKept();
  pool_->answer = base::Fail(base::Error::New("InvalidParameterException"));
  EXPECT_EQ(ErrorText(road->Execute(ctx_, NewPassword("a@example.com", "x", "S"))),
            "password change failed: InvalidParameterException");
  // A challenge answered with a session the pool does not know.
  pool_->answer = base::Fail(ports::ErrChallengeSessionUnknown());
  EXPECT_EQ(ErrorText(road->Execute(ctx_, NewPassword("a@example.com", "x", "S"))),
            "No se inició una sesión de cambio de contraseña");
  EXPECT_EQ(ErrorText(road->Execute(ctx_, Code("a@example.com", "123456", "S"))), "No hay una sesión MFA activa");
  // The pool's refusal of the code keeps its kind, which the interface words.
  pool_->answer = base::Fail(
      base::Error::New(ports::CodeRefused(), "cognito MFA challenge failed: CodeMismatchException"));
  auto code = road->Execute(ctx_, Code("a@example.com", "123456", "S"));
  EXPECT_EQ(ErrorText(code), "MFA verification failed: cognito MFA challenge failed: CodeMismatchException");
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().Reason(), ports::sign_in_refusal::kCodeRefused);
  ExpectEarlierUserKept();
  // A challenge answer changes none of it either.
  pool_->answer = ports::AuthenticationResult{"", "", 0, "SOFTWARE_TOKEN_MFA", "S2"};
  ASSERT_TRUE(road->Execute(ctx_, Password("a@example.com", "x")));
  ExpectEarlierUserKept();
  EXPECT_TRUE(refresher_->events.empty());

  SignIn none({.session = session_});
  EXPECT_EQ(ErrorText(none.Execute(ctx_, Password("a@example.com", "x"))), "cognito login client not configured");
}

TEST_F(SignInTest, AFailedKeysExchangeStoresNothing) {
  struct Case {
    const char* name;
    SignInInput call;
    const char* prefix;
    std::string_view reason;  // the password road's refusal is worded by it; the others by their text
  };
  const Case cases[] = {
      {"login", kRoads[0], "login failed: could not obtain AWS credentials — check your internet connection: ",
       ports::sign_in_refusal::kKeysUnavailable},
      {"new password", kRoads[1],
       "Tu contraseña se cambió correctamente, pero no se pudo iniciar la sesión — revisa tu conexión a internet "
       "e inicia sesión nuevamente con tu NUEVA contraseña: ", ""},
      {"code", kRoads[2],
       "Tu código de verificación se validó correctamente, pero no se pudo iniciar la sesión — revisa tu conexión "
       "a internet e inicia sesión nuevamente: ", ""},
  };
  pool_->answer = Tokens();
  refresher_->fail_with = base::Error::New(base::Unavailable(), "refresh identity pool credentials: offline");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EarlierUser();
    auto res = SignInRoad(false)->Execute(ctx_, c.call);
    EXPECT_EQ(ErrorText(res), std::string(c.prefix) + "refresh identity pool credentials: offline");
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Reason(), c.reason);
    EXPECT_EQ(res.error().Code(), base::ErrorCode::kUnavailable) << "the exchange's own kind stays";
    ExpectEarlierUserKept();
    EXPECT_TRUE(refresher_->Cleared()) << "whatever the exchange left is dropped";
  }
}

TEST_F(SignInTest, ASignedInUserGetsKeysTheFirstActiveCommunityAndAVersionRecord) {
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

  auto res = SignInRoad()->Execute(ctx_, Password(email, "Secret1!"));
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ(res->access_token, "NEW-ACCESS");
  EXPECT_EQ(res->id_token, "NEW-ID");
  EXPECT_EQ(res->expires_in, 3600);
  EXPECT_EQ(res->challenge, "");
  EXPECT_EQ(refresher_->events, (std::vector<std::string>{"refresh:NEW-ID:NEW-ID"}));
  EXPECT_EQ(session_->GetActiveTenant(), second);
  EXPECT_EQ(session_->GetToken(), "NEW-ID");
  EXPECT_EQ(session_->GetAccessToken(), "NEW-ACCESS");
  EXPECT_EQ(session_->EndOf("OLD-ID"), ports::TokenEnd::kReplaced)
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

TEST_F(SignInTest, ASignInWithoutAnActiveMembershipIsRefusedAndDropsItsKeys) {
  if (!OpenStore()) GTEST_SKIP() << "local cloud services are not running";
  const std::string nobody = UniqueEmail("nobody");
  const std::string inactive = UniqueEmail("inactive");
  AddMember(AddTenant(s_, "Una"), inactive, kStaffRoleAdmin, /*active=*/false);
  for (const std::string& email : {nobody, inactive}) {
    SCOPED_TRACE(email);
    EarlierUser();
    refresher_->events.clear();
    pool_->answer = Tokens();
    auto res = SignInRoad()->Execute(ctx_, Password(email, "Secret1!"));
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

TEST_F(SignInTest, ASignInWhileTheStoreIsDownLogsTheFailedStepAtWarning) {
  if (!testsupport::LoadServicesEnv()) GTEST_SKIP() << "local cloud services are not running";
  auto cfg = cloud::LoadDefaultConfig({});
  ASSERT_TRUE(cfg) << cfg.error().Text();
  auto down = std::make_shared<cloud::DynamoDBClient>(*cfg, "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
  auto sink = std::make_shared<base::log::CaptureSink>();
  SignIn road({.login = pool_,
               .refresher = refresher_,
               .staff_repo = infrastructure::dynamodb::NewStaffRepo(
                   std::make_shared<infrastructure::dynamodb::ServiceClient>(down), "tolvia"),
               .session = session_,
               .logger = std::make_shared<const base::log::Logger>(sink, base::log::Level::kDebug)});

  pool_->answer = Tokens();
  for (std::size_t i = 0; i < std::size(kRoads); ++i) {
    SCOPED_TRACE(i);
    sink->Clear();
    EarlierUser();
    auto res = road.Execute(ctx_, kRoads[i]);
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
  ASSERT_TRUE(OpenStore());
  sink->Clear();
  SignIn up({.login = pool_,
             .staff_repo = s_.staff,
             .session = session_,
             .logger = std::make_shared<const base::log::Logger>(sink, base::log::Level::kDebug)});
  EXPECT_EQ(ErrorText(up.Execute(ctx_, Password(UniqueEmail("nobody"), "Secret1!"))), "forbidden");
  EXPECT_TRUE(sink->Find("active community lookup failed").empty());
}

// The first sign-in accepts the invitation of the community whose e-mail the
// person signed in with (the account's community): it becomes the active
// community; another community's invitation stays pending for "Mis
// Invitaciones", and a token that names no community accepts nothing.
TEST_F(SignInTest, FirstSignInAcceptsOnlyTheAccountsCommunitysInvitation) {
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

  auto res = SignInRoad()->Execute(ctx_, NewPassword(email, "Nueva1234!", "POOL-SESSION"));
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
  EXPECT_EQ(ErrorText(SignInRoad()->Execute(ctx_, NewPassword(nameless, "Nueva1234!", "S"))), "forbidden");
  EXPECT_EQ(status(tenant, nameless), "pending");
}

// The invited person's account got its role group only from the accepted
// invitation: the token of the new password lacks it, so the new password
// signs in once more and the session holds the token with the group. A token
// that already carries its group is kept without a second sign-in.
TEST_F(SignInTest, AFirstSignInWhoseTokenLacksTheRoleGroupSignsInAgainForOne) {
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

    auto res = SignInRoad()->Execute(ctx_, NewPassword(email, "Nueva1234!", "POOL-SESSION"));
    ASSERT_TRUE(res) << ErrorText(res);
    if (c.signs_in_again) {
      EXPECT_EQ(pool_->login_passwords, std::vector<std::string>{"Nueva1234!"});
      EXPECT_EQ(session_->GetToken(), with_group);
      EXPECT_EQ(session_->GetAccessToken(), "ACCESS-2");
      EXPECT_EQ(res->id_token, with_group);
    } else {
      EXPECT_TRUE(pool_->login_passwords.empty());
      EXPECT_EQ(session_->GetToken(), first);
    }
    EXPECT_EQ(session_->GetActiveTenant(), tenant);
  }
}

// The pool's fresh token tells the pool's time: a machine clock more than five
// minutes off refuses every sign-in road at once, saying so by its kind, with no
// keys kept and nothing stored. Within five minutes the sign-in goes on.
TEST_F(SignInTest, AClockThatDisagreesWithThePoolRefusesTheSignIn) {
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
  for (const Case& c : cases) {
    for (const SignInInput& road : kRoads) {
      SCOPED_TRACE(c.name);
      EarlierUser();
      refresher_->events.clear();
      const std::string token = IssuedToken(c.issued_ago);
      pool_->answer = Tokens(token);
      auto res = SignInRoad(false)->Execute(ctx_, road);
      if (!c.refused) {
        ASSERT_TRUE(res) << ErrorText(res);
        EXPECT_EQ(session_->GetToken(), token);
        continue;
      }
      ASSERT_FALSE(res);
      EXPECT_EQ(res.error().Code(), base::ErrorCode::kUnauthenticated);
      EXPECT_EQ(res.error().Reason(), ports::session_end::kClock);
      ExpectEarlierUserKept();
      EXPECT_TRUE(refresher_->events.empty()) << "no keys were fetched";
    }
  }
}

}  // namespace
}  // namespace tolvia::application::auth
