// The access wrapper over the real staff repository (the local data store) and a
// real verifier whose key set is served by a local endpoint with a test key.
#include "internal/infrastructure/cognito/auth_middleware.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "internal/base/env.hpp"
#include "internal/cloud/config.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/session_store.hpp"
#include "internal/testsupport/token_keys.hpp"
#include "internal/infrastructure/cognito/verifier.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::cognito {
namespace {

using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using domain::entity::Staff;
using domain::entity::StaffRole;
using testsupport::IDTokenClaims;
using testsupport::KeySetDocument;
using testsupport::KeySetServer;
using testsupport::TestKey;
using testsupport::UnixNowPlus;

// The verifier and the claims of the test tokens are built from these same three values, so a
// token differs from what the verifier expects only where a case changes one of its claims.
constexpr const char* kRegion = "us-east-1";
constexpr const char* kPool = "us-east-1_WrapperPool";
constexpr const char* kClient = "wrapper-client";

// What the guarded handler saw.
struct Seen {
  // Counts handler runs. Zero after a refusal shows that the wrapper stopped the call before the
  // handler, which the returned error alone would not prove.
  int calls = 0;
  std::string token, tenant_id, role, staff_email, staff_tenant, request;
};

// Each test gets its own key server, verifier, repository and session store, so no cached key set
// or session state passes from one test to the next. Only the signing key is shared by the suite.
class CognitoAuthMiddlewareTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = new TestKey("wrapper-key"); }
  static void TearDownTestSuite() { delete key_; }

  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    server_ = std::make_unique<KeySetServer>();
    server_->SetDocument(KeySetDocument({key_}));
    // Stays empty when the variable was not set at all. TearDown needs that difference: it
    // restores an old value but unsets a variable that did not exist, instead of leaving it behind
    // with an empty text.
    if (const char* old = std::getenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER")) saved_endpoint_ = old;
    ::setenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", server_->Endpoint().c_str(), 1);
    // Built only after the variable above points at the local server, whose document holds the
    // public side of the suite's key.
    verifier_ = NewCognitoVerifier(kPool, kClient, kRegion);

    auto cloud_config = cloud::LoadDefaultConfig({.region = kRegion, .credentials = nullptr, .http = nullptr});
    // A failed ASSERT leaves SetUp at once, and GoogleTest then skips the test body but still runs
    // TearDown. The dereference below is therefore reached only with a value.
    ASSERT_TRUE(cloud_config) << cloud_config.error().Text();
    cloud_config_ = *cloud_config;
    table_ = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
    auto store = dynamodb::NewClient(ctx_, table_, cloud_config_);
    ASSERT_TRUE(store) << store.error().Text();
    repo_ = dynamodb::NewStaffRepo(store->SDK(), store->TableName());
    session_ = std::make_shared<SessionStore>();
    // Both wrappers share the verifier, the repository and the session store and differ only in
    // the roles they admit. A token or active community set through session_ is seen by both.
    admin_only_ = NewAuthMiddleware(verifier_, repo_, {kStaffRoleAdmin}, session_);
    staff_ = NewAuthMiddleware(verifier_, repo_, {kStaffRoleAdmin, kStaffRoleTreasurer}, session_);
  }

  void TearDown() override {
    // Drops the fixture's own reference only. The two wrappers hold theirs until the members are
    // destroyed in reverse order of declaration, which takes the wrappers before server_.
    verifier_.reset();
    if (saved_endpoint_) {
      ::setenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", saved_endpoint_->c_str(), 1);
    } else {
      ::unsetenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER");
    }
  }

  // The rows go to a table named by the environment and are not removed by these tests, so unique
  // addresses and community names keep one test's memberships out of another's lookups.
  std::string Email(const std::string& who) { return testsupport::UniqueName(who) + "@example.com"; }
  std::string Tenant(const std::string& name) { return testsupport::UniqueName("t-" + name); }

  // Stores the membership through the same repository the wrapper reads from. The role is stored
  // as given, which lets a test save one that no wrapper admits, such as "auditor". A failed
  // ASSERT ends this helper only, not the test that called it.
  void AddMembership(const std::string& tenant, const std::string& email, const StaffRole& role,
                     bool active = true) {
    auto email_vo = domain::vo::NewEmail(email);
    ASSERT_TRUE(email_vo);
    Staff staff = domain::entity::ReconstructStaff(tenant, "Name " + email, *email_vo, role,
                                                   active ? domain::entity::kStaffStatusActive
                                                          : domain::entity::kStaffStatusInactive);
    auto created = repo_->Create(ctx_, staff);
    ASSERT_TRUE(created) << created.error().Text();
  }

  std::string Token(const std::string& email) { return key_->Sign(IDTokenClaims(kRegion, kPool, kClient, email)); }
  // The additional field makes the request more than a bare token, so comparing the text the
  // handler received also shows that nothing was stripped from it.
  std::string Request(const std::string& token) { return base::Json{{"token", token}, {"extra", 1}}.dump(); }

  // A handler that records what it saw and answers {"ok": true}.
  base::Handler Recording(Seen& seen) {
    // Captures `seen` by reference, so the Seen must outlive the handler. When one Seen serves
    // several calls, its count adds up and its texts are those of the last call that was admitted.
    return [&seen](const base::Context& ctx, const std::string& request) -> base::Result<base::Json> {
      seen.calls++;
      // The accessors give null for a value the context does not carry. In a fresh Seen a missing
      // value therefore shows as an empty text and fails the comparison, instead of crashing the
      // test.
      if (const std::string* t = TokenFrom(ctx)) seen.token = *t;
      if (const std::string* t = TenantIDFrom(ctx)) seen.tenant_id = *t;
      if (const StaffRole* r = RoleFrom(ctx)) seen.role = r->String();
      if (auto s = StaffFrom(ctx)) {
        seen.staff_email = s->Email();
        seen.staff_tenant = s->TenantID();
      }
      seen.request = request;
      return base::Json{{"ok", true}};
    };
  }

  // Wraps a new handler for each call, so what one call leaves for the next is held in the session
  // store and in `seen`, not in the wrapped handler.
  base::Result<base::Json> Call(const AuthMiddleware& wrapper, Seen& seen, const std::string& request) {
    return wrapper.Wrap(Recording(seen))(ctx_, request);
  }

  static TestKey* key_;
  base::Context ctx_ = base::Background();
  std::unique_ptr<KeySetServer> server_;
  std::optional<std::string> saved_endpoint_;
  std::shared_ptr<CognitoVerifier> verifier_;
  cloud::Config cloud_config_;
  std::string table_;
  std::shared_ptr<dynamodb::StaffRepo> repo_;
  std::shared_ptr<SessionStore> session_;
  std::shared_ptr<AuthMiddleware> admin_only_;
  std::shared_ptr<AuthMiddleware> staff_;
};

// A static member that is not inline needs this definition outside the class. It is null until
// SetUpTestSuite makes the key, so it can be used from SetUp onwards but not in static
// initialisers.
TestKey* CognitoAuthMiddlewareTest::key_ = nullptr;

namespace session_end = application::ports::session_end;

// A refusal: `fixed` along its chain, its text and code, and the reason its kind
// names ("" for none).
void ExpectRefused(const base::Result<base::Json>& result, const base::Error& fixed, std::string_view reason) {
  // Leaves the helper when the call was admitted, because the lines below read an error that only
  // a failed result has.
  ASSERT_FALSE(result);
  EXPECT_TRUE(base::Is(result.error(), fixed)) << result.error().Text();
  // The reason must travel beside the fixed error without changing it: text and code are compared
  // with the plain error, and the reason is read apart from them.
  EXPECT_EQ(result.error().Text(), fixed.Text());
  EXPECT_EQ(result.error().Code(), fixed.Code());
  EXPECT_EQ(result.error().Reason(), reason);
  EXPECT_EQ(result.error().Field(), "");
}

TEST_F(CognitoAuthMiddlewareTest, AdmittedCallCarriesTheContextValues) {
  const std::string email = Email("ana");
  const std::string tenant = Tenant("a");
  AddMembership(tenant, email, kStaffRoleAdmin);
  const std::string token = Token(email);
  // The session store is still empty here, so the wrapper has to take the token from the request.
  const std::string request = Request(token);
  Seen seen;
  auto result = Call(*admin_only_, seen, request);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(*result, (base::Json{{"ok", true}}));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.token, token);
  EXPECT_EQ(seen.tenant_id, tenant);
  EXPECT_EQ(seen.role, "admin");
  EXPECT_EQ(seen.staff_email, email);
  EXPECT_EQ(seen.staff_tenant, tenant);
  EXPECT_EQ(seen.request, request) << "the handler gets the raw request unchanged";
  EXPECT_EQ(session_->GetActiveTenant(), tenant) << "the first membership became the active community";

  // The handler's own failure comes back unchanged.
  const base::Error own = base::Error::New("payment create failed: boom");
  auto failing = admin_only_->Wrap([&](const base::Context&, const std::string&) -> base::Result<base::Json> {
    return base::Fail(own);
  })(ctx_, request);
  ASSERT_FALSE(failing);
  // Compares the whole error, not just its text, so a prefix or kind added by the wrapper around a
  // handler's failure would show.
  EXPECT_EQ(failing.error(), own);
}

TEST_F(CognitoAuthMiddlewareTest, MissingOrUnverifiableTokensAreUnauthenticated) {
  const std::string email = Email("bea");
  // The caller has an active membership with an admitted role, so each refusal below can only come
  // from the token.
  AddMembership(Tenant("b"), email, kStaffRoleAdmin);
  // Each altered claim set starts from a complete valid one and changes a single claim, so the
  // refusal can be traced to that claim.
  base::Json expired = IDTokenClaims(kRegion, kPool, kClient, email);
  expired["exp"] = UnixNowPlus(-3600);
  base::Json other_audience = IDTokenClaims(kRegion, kPool, kClient, email);
  other_audience["aud"] = "someone-else";
  base::Json no_group = IDTokenClaims(kRegion, kPool, kClient, email);
  no_group.erase("cognito:groups");
  // Another key made under the same name as the suite's key, so the name cannot tell them apart
  // and the signature has to.
  TestKey stranger("wrapper-key");
  struct Case {
    std::string name;
    std::string request;
    std::string_view reason;  // what the refusal tells the interface
  };
  // The first seven requests yield no usable token, and the other five carry one that fails
  // verification. Only the expired token names a reason, since it alone shows that a session has
  // run out; the rest end no session the caller had.
  const std::vector<Case> cases = {
      {"empty token", R"({"token": ""})", ""},
      {"no token", R"({"houseId": "A1"})", ""},
      {"null token", R"({"token": null})", ""},
      {"token not a text", R"({"token": 5})", ""},
      {"not an object", R"(["token"])", ""},
      {"not JSON", "token=abc", ""},
      {"empty request", "", ""},
      {"expired", Request(key_->Sign(expired)), session_end::kExpired},
      {"other audience", Request(key_->Sign(other_audience)), ""},
      {"no role group", Request(key_->Sign(no_group)), ""},
      {"bad signature", Request(stranger.Sign(IDTokenClaims(kRegion, kPool, kClient, email))), ""},
      {"garbage token", Request("abc.def.ghi"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    ExpectRefused(Call(*staff_, seen, c.request), ErrUnauthenticated(), c.reason);
    EXPECT_EQ(seen.calls, 0);
  }
  // Resolving a membership would have made the caller's community the active one. The empty value
  // shows that none of the calls got that far.
  EXPECT_EQ(session_->GetActiveTenant(), "");
}

TEST_F(CognitoAuthMiddlewareTest, EmptyTokenNeverReachesTheVerifier) {
  Seen seen;
  auto result = Call(*staff_, seen, R"({"token": ""})");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ErrUnauthenticated());
  // Server and verifier are new for this test, so the count covers this one call and also shows
  // that building the verifier fetches nothing.
  EXPECT_EQ(server_->Fetches(), 0);
}

TEST_F(CognitoAuthMiddlewareTest, UnreachableKeySetIsUnauthenticated) {
  ::setenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", "http://127.0.0.1:1", 1);
  // The fixture's verifier was built for the local server, so a second one is built after the
  // variable has changed. TearDown puts the variable back.
  auto verifier = NewCognitoVerifier(kPool, kClient, kRegion);
  AuthMiddleware wrapper(verifier, repo_, {kStaffRoleAdmin}, session_);
  Seen seen;
  // This address has no membership. A token that got through in spite of the failed fetch would
  // end in ErrForbidden, so the error checked below tells the two outcomes apart.
  auto result = Call(wrapper, seen, Request(Token(Email("cia"))));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ErrUnauthenticated());
}

// A request without a token runs as the session's user; one that names another
// token (a page whose session a later sign-in took over) is refused as replaced,
// never run as whoever signed in since.
TEST_F(CognitoAuthMiddlewareTest, SessionTokenWinsOverTheRequest) {
  const std::string owner = Email("owner");
  const std::string other = Email("other");
  const std::string owner_tenant = Tenant("owner");
  AddMembership(owner_tenant, owner, kStaffRoleTreasurer);
  AddMembership(Tenant("other"), other, kStaffRoleAdmin);
  const std::string owner_token = Token(owner);
  session_->SetToken(owner_token);
  // The unreadable text is admitted here because the session supplies the token. The same kind of
  // request is refused as "not JSON" when the session is empty.
  for (const std::string& request : {std::string("{}"), Request(owner_token), std::string("not json at all")}) {
    SCOPED_TRACE(request);
    Seen seen;
    auto result = Call(*staff_, seen, request);
    ASSERT_TRUE(result) << result.error().Text();
    EXPECT_EQ(seen.staff_email, owner);
    EXPECT_EQ(seen.token, owner_token);
    EXPECT_EQ(seen.tenant_id, owner_tenant);
  }
  Seen seen;
  // The other token is valid and its owner's role is admitted, so the only ground for this refusal
  // is that it differs from the session's token.
  ExpectRefused(Call(*staff_, seen, Request(Token(other))), ErrUnauthenticated(), session_end::kReplaced);
  EXPECT_EQ(seen.calls, 0);
  // Once the session's token has expired every guarded call is refused as expired.
  base::Json expired = IDTokenClaims(kRegion, kPool, kClient, owner);
  expired["exp"] = UnixNowPlus(-3600);
  // The store takes an expired token like any other. The expiry is found by the verification that
  // each guarded call makes, not when the token is stored.
  session_->SetToken(key_->Sign(expired));
  ExpectRefused(Call(*staff_, seen, "{}"), ErrUnauthenticated(), session_end::kExpired);
}

// A sign-in in another page of the program takes the session: the page that still
// holds the earlier token is told so, before the new sign-in completes (the store
// is empty then) and after it, and is never served as the new user.
TEST_F(CognitoAuthMiddlewareTest, ReplacedTokensAreRefusedAsReplaced) {
  const std::string first = Email("firsttab");
  const std::string second = Email("secondtab");
  AddMembership(Tenant("firsttab"), first, kStaffRoleTreasurer);
  AddMembership(Tenant("secondtab"), second, kStaffRoleAdmin);
  const std::string first_token = Token(first);
  session_->SetToken(first_token);
  Seen seen;
  ASSERT_TRUE(Call(*staff_, seen, Request(first_token)));

  session_->Clear();  // the second page's sign-in starts
  // With the session empty the request's token would normally be enough, and this one is still
  // valid. The refusal shows that Clear remembers the token it dropped.
  ExpectRefused(Call(*staff_, seen, Request(first_token)), ErrUnauthenticated(), session_end::kReplaced);
  const std::string second_token = Token(second);
  session_->SetToken(second_token);
  ExpectRefused(Call(*staff_, seen, Request(first_token)), ErrUnauthenticated(), session_end::kReplaced);
  // The single run is the first page's call before the take-over, so none of the refused calls
  // reached the handler as the second user.
  EXPECT_EQ(seen.calls, 1);
  // The second page goes on as its own user, and after it signs out the first
  // page's token is still refused as replaced.
  ASSERT_TRUE(Call(*staff_, seen, Request(second_token)));
  EXPECT_EQ(seen.staff_email, second);
  session_->SignOut();
  // Each token keeps the reason it got when it left the session: the first was dropped by Clear,
  // the second by SignOut. The later sign-out does not turn "replaced" into "signed_out".
  ExpectRefused(Call(*staff_, seen, Request(first_token)), ErrUnauthenticated(), session_end::kReplaced);
  ExpectRefused(Call(*staff_, seen, Request(second_token)), ErrUnauthenticated(), session_end::kSignedOut);
}

// A signed-out token stays refused until it expires, whoever presents it: the
// page that still holds it, or anyone who copied it.
TEST_F(CognitoAuthMiddlewareTest, SignedOutTokensStayRefused) {
  const std::string owner = Email("signedout");
  const std::string other = Email("stillin");
  AddMembership(Tenant("signedout"), owner, kStaffRoleAdmin);
  AddMembership(Tenant("stillin"), other, kStaffRoleAdmin);
  const std::string owner_token = Token(owner);
  session_->SetToken(owner_token);
  // Set so that the check after SignOut proves something, since an access token that was never
  // stored would be empty anyway. The call below does the same for the active community.
  session_->SetAccessToken("access");
  Seen before;
  ASSERT_TRUE(Call(*staff_, before, "{}"));

  session_->SignOut();
  EXPECT_TRUE(session_->GetToken().empty());
  EXPECT_TRUE(session_->GetAccessToken().empty());
  EXPECT_TRUE(session_->GetActiveTenant().empty());
  // Both wrappers use one session store, so a sign-out has to hold for each of them, whatever
  // roles they admit.
  for (const auto* wrapper : {staff_.get(), admin_only_.get()}) {
    Seen seen;
    ExpectRefused(Call(*wrapper, seen, Request(owner_token)), ErrUnauthenticated(), session_end::kSignedOut);
    EXPECT_EQ(seen.calls, 0);
  }
  // A new sign-in of the same person brings a new token, which works; another
  // person's token was never signed out.
  base::Json fresh = IDTokenClaims(kRegion, kPool, kClient, owner);
  // The expiry is set apart from the other token's so that the two texts differ; an identical text
  // would still count as signed out.
  fresh["exp"] = UnixNowPlus(3601);
  Seen again;
  auto renewed = Call(*staff_, again, Request(key_->Sign(fresh)));
  ASSERT_TRUE(renewed) << renewed.error().Text();
  Seen stranger;
  auto admitted = Call(*staff_, stranger, Request(Token(other)));
  ASSERT_TRUE(admitted) << admitted.error().Text();
  EXPECT_EQ(stranger.staff_email, other);
  // Signing out with no session holds nothing more back.
  session_->SignOut();
  // The two calls above ran on request tokens, which are not put into the session. This sign-out
  // therefore finds no token to hold back, and the one refused earlier stays refused.
  EXPECT_FALSE(session_->IsSignedOut(Token(other)));
  EXPECT_TRUE(session_->IsSignedOut(owner_token));
}

TEST_F(CognitoAuthMiddlewareTest, MembershipAndRoleChecks) {
  const std::string email = Email("multi");
  // Tenant ids that sort X before Y.
  const std::string x = "a-" + Tenant("x");
  const std::string y = "b-" + Tenant("y");
  // The inactive membership belongs to the community that sorts first, so falling back to the
  // first membership ends in a refusal and can be told from being served in `y`.
  AddMembership(x, email, kStaffRoleAdmin, /*active=*/false);
  AddMembership(y, email, kStaffRoleAdmin);
  const std::string request = Request(Token(email));

  // Active community X holds an inactive membership: refused, no fallback.
  session_->SetActiveTenant(x);
  Seen seen;
  ExpectRefused(Call(*staff_, seen, request), ErrForbidden(), session_end::kWithdrawn);
  // An active membership in `y` exists, yet the wrapper neither searches for it nor moves the
  // session there. A caller withdrawn from the chosen community is refused, not switched.
  EXPECT_EQ(session_->GetActiveTenant(), x);

  // No active community: X is first, becomes active, and is refused too.
  session_->SetActiveTenant("");
  ExpectRefused(Call(*staff_, seen, request), ErrForbidden(), session_end::kWithdrawn);
  EXPECT_EQ(session_->GetActiveTenant(), x);

  // Active community Y: admitted there.
  session_->SetActiveTenant(y);
  auto admitted = Call(*staff_, seen, request);
  ASSERT_TRUE(admitted) << admitted.error().Text();
  EXPECT_EQ(seen.tenant_id, y);

  // A community where the caller has no membership: moved to the first one.
  session_->SetActiveTenant(Tenant("gone"));
  ExpectRefused(Call(*staff_, seen, request), ErrForbidden(), session_end::kWithdrawn);
  // The active community changes even though the call is refused, because the choice is stored
  // before the membership's status decides.
  EXPECT_EQ(session_->GetActiveTenant(), x);
  // One Seen is used for all four calls, and only the one in `y` was admitted.
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(CognitoAuthMiddlewareTest, RolesAdmittedByEachWrapper) {
  struct Case {
    std::string name;
    StaffRole role;
    bool admin_only_admits;
    bool staff_admits;
  };
  // "Admin" is refused although "admin" is admitted, so roles are compared exactly and not by
  // ignoring case.
  const std::vector<Case> cases = {
      {"admin", kStaffRoleAdmin, true, true},
      {"treasurer", kStaffRoleTreasurer, false, true},
      {"unknown role", StaffRole("auditor"), false, false},
      {"role in other case", StaffRole("Admin"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = Email("role");
    AddMembership(Tenant("r"), email, c.role);
    const std::string request = Request(Token(email));
    for (auto [wrapper, admits] : {std::pair{admin_only_.get(), c.admin_only_admits}, std::pair{staff_.get(), c.staff_admits}}) {
      // Drops the community that the previous wrapper's call made active, so each wrapper resolves
      // the membership from an empty store. The session holds no token here, so Clear has none to
      // mark as replaced and the request's token stays usable.
      session_->Clear();
      Seen seen;
      auto result = Call(*wrapper, seen, request);
      if (admits) {
        EXPECT_TRUE(result) << result.error().Text();
        EXPECT_EQ(seen.role, c.role.String());
      } else {
        ExpectRefused(result, ErrForbidden(), session_end::kRole);
        EXPECT_EQ(seen.calls, 0);
      }
    }
  }
}

TEST_F(CognitoAuthMiddlewareTest, NoMembershipIsForbidden) {
  Seen seen;
  ExpectRefused(Call(*staff_, seen, Request(Token(Email("stranger")))), ErrForbidden(), session_end::kWithdrawn);

  // A token without an email claim still passes verification and then finds no membership, which
  // is why it ends in "forbidden" and not in "unauthenticated".
  base::Json no_email = IDTokenClaims(kRegion, kPool, kClient, "x@example.com");
  no_email.erase("email");
  ExpectRefused(Call(*staff_, seen, Request(key_->Sign(no_email))), ErrForbidden(), session_end::kWithdrawn);
  EXPECT_EQ(seen.calls, 0);
}

TEST_F(CognitoAuthMiddlewareTest, LookupFailurePassesTheStoreErrorUnchanged) {
  auto store = dynamodb::NewClient(ctx_, testsupport::UniqueName("no-such-table"), cloud_config_);
  // Making a client for a table that does not exist succeeds. The failure comes with the first
  // query, which the wrapper makes after the token was verified.
  ASSERT_TRUE(store);
  AuthMiddleware wrapper(verifier_, dynamodb::NewStaffRepo(store->SDK(), store->TableName()), {kStaffRoleAdmin},
                         session_);
  Seen seen;
  auto result = Call(wrapper, seen, Request(Token(Email("lookup"))));
  ASSERT_FALSE(result);
  // The store's own message must stand at the very start, so a prefix added by the wrapper would
  // break this check.
  EXPECT_TRUE(result.error().Text().starts_with("staff find memberships by email failed: ")) << result.error().Text();
  EXPECT_FALSE(base::Is(result.error(), ErrUnauthenticated()));
  EXPECT_FALSE(base::Is(result.error(), ErrForbidden()));
}

TEST_F(CognitoAuthMiddlewareTest, AbsentCollaborators) {
  const std::string email = Email("absent");
  AddMembership(Tenant("absent"), email, kStaffRoleAdmin);
  Seen seen;
  AuthMiddleware no_verifier(nullptr, repo_, {kStaffRoleAdmin}, session_);
  // The token and membership would be admitted with a verifier in place, so its absence alone
  // causes the refusal.
  EXPECT_EQ(Call(no_verifier, seen, Request(Token(email))).error(), ErrUnauthenticated());
  AuthMiddleware no_repo(verifier_, nullptr, {kStaffRoleAdmin}, session_);
  auto result = Call(no_repo, seen, Request(Token(email)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "staff repository not configured");
  EXPECT_EQ(seen.calls, 0);
  AuthMiddleware process_store(verifier_, repo_, {kStaffRoleAdmin});
  // Compares the pointers, so it must be the very same store and not an equal one. No call is made
  // through this wrapper, which leaves the shared store unchanged for other tests.
  EXPECT_EQ(process_store.session(), ProcessSessionStore());
}

TEST_F(CognitoAuthMiddlewareTest, ConcurrentCallsAllPass) {
  const std::string email = Email("busy");
  const std::string tenant = Tenant("busy");
  AddMembership(tenant, email, kStaffRoleTreasurer);
  const std::string request = Request(Token(email));
  std::atomic<int> passed{0};
  // One wrapped handler serves all the threads, and all of them share the session store. It
  // returns the community in its answer instead of filling a Seen, whose plain fields the threads
  // would race on.
  auto guarded = staff_->Wrap([](const base::Context& ctx, const std::string&) -> base::Result<base::Json> {
    const std::string* tenant_id = TenantIDFrom(ctx);
    return base::Json{{"tenant", tenant_id ? *tenant_id : ""}};
  });
  {
    // The inner block matters: a jthread joins when destroyed, so every call has ended before the
    // counter is read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 6; ++i) {
      threads.emplace_back([&] {
        for (int j = 0; j < 5; ++j) {
          auto r = guarded(ctx_, request);
          if (r && (*r)["tenant"] == tenant) passed++;
        }
      });
    }
  }
  // Six threads make five calls each, so 30 passes mean that no call failed or saw another
  // community.
  EXPECT_EQ(passed.load(), 30);
  EXPECT_EQ(session_->GetActiveTenant(), tenant);
}

// Uses no fixture because Authorize needs only a context, so it runs without the local services.
TEST(CognitoAuthorizeTest, RoleValueChecks) {
  const base::Context bare = base::Background();
  EXPECT_EQ(Authorize(bare, {kStaffRoleAdmin}).error(), ErrForbidden()) << "no role";
  // The context value is found by key and type together, so the text "admin" does not pass for a
  // StaffRole.
  EXPECT_EQ(Authorize(base::WithValue(bare, kRoleKey, std::string("admin")), {kStaffRoleAdmin}).error(), ErrForbidden())
      << "a role of another type";
  const base::Context admin = base::WithValue(bare, kRoleKey, kStaffRoleAdmin);
  EXPECT_TRUE(Authorize(admin, {kStaffRoleAdmin}));
  // Three refusals with a role present: one that is not listed, an empty list, which admits
  // nobody, and "auditor", which is refused even though the list names it.
  for (const auto& refused : {Authorize(admin, {kStaffRoleTreasurer}), Authorize(admin, {}),
                              Authorize(base::WithValue(bare, kRoleKey, StaffRole("auditor")), {StaffRole("auditor")})}) {
    // Only admin and treasurer are roles, whatever a wrapper lists.
    ASSERT_FALSE(refused);
    EXPECT_TRUE(base::Is(refused.error(), ErrForbidden()));
    EXPECT_EQ(refused.error().Reason(), session_end::kRole);
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::cognito
