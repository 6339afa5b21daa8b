/*
 * Runs the verifier against a local key-set server with tokens signed by test keys, and tries the
 * key cache and the key-set parser on their own. The fixture serves one key, points the endpoint
 * variable at its server and then builds the verifier, which reads that variable in its
 * constructor; a test that needs another endpoint or interval builds a verifier of its own. Fetch
 * counts are checked beside results, since they show when the cache answered. The environment
 * belongs to the whole process, so these tests rely on running one after another.
 */
#include "internal/infrastructure/cognito/verifier.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "internal/base/log.hpp"
#include "internal/base/text.hpp"
#include "internal/infrastructure/cognito/jwks_cache.hpp"
#include "internal/infrastructure/cognito/key_set.hpp"
#include "internal/testsupport/token_keys.hpp"

namespace tolvia::infrastructure::cognito {
namespace {

using testsupport::IDTokenClaims;
using testsupport::KeySetDocument;
using testsupport::KeySetServer;
using testsupport::TestKey;
using testsupport::UnixNowPlus;

constexpr const char* kRegion = "us-east-1";
constexpr const char* kPool = "us-east-1_TestPool";
constexpr const char* kClient = "client-abc";

// Points the user-pool endpoint at a value for the life of the object.
class ScopedEndpoint {
 public:
  // The old value is copied, since the text getenv returns may change with the setenv that
  // follows. The object must be alive when a verifier is built, not when it is used.
  explicit ScopedEndpoint(const std::string& value) {
    if (const char* old = std::getenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER")) previous_ = old;
    ::setenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", value.c_str(), 1);
  }
  ~ScopedEndpoint() {
    if (previous_) {
      ::setenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", previous_->c_str(), 1);
    } else {
      ::unsetenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER");
    }
  }

 private:
  // Empty when the variable was not set, in which case the destructor unsets it rather than
  // leaving an empty value behind.
  std::optional<std::string> previous_;
};

class CognitoVerifierTest : public ::testing::Test {
 protected:
  // Two keys with one id: the served set holds the first, so a token signed with the second finds
  // a key by its id and fails on the signature itself.
  static void SetUpTestSuite() {
    key_ = new TestKey("key-1");
    other_key_ = new TestKey("key-1");  // same id, different key
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_key_;
  }
  void SetUp() override {
    // The document and the endpoint must be in place before the verifier is built: the constructor
    // takes the address from the environment at that moment. No key is fetched yet.
    server_.SetDocument(KeySetDocument({key_}));
    endpoint_ = std::make_unique<ScopedEndpoint>(server_.Endpoint());
    verifier_ = NewCognitoVerifier(kPool, kClient, kRegion);
  }
  void TearDown() override {
    // The verifier goes first, so its cache is stopped while the server still runs; the server, a
    // plain member, is destroyed after TearDown.
    verifier_.reset();
    endpoint_.reset();
  }
  base::Json Claims(const std::string& email = "ana@example.com") const {
    return IDTokenClaims(kRegion, kPool, kClient, email);
  }

  static TestKey* key_;
  static TestKey* other_key_;
  KeySetServer server_;
  std::unique_ptr<ScopedEndpoint> endpoint_;
  std::shared_ptr<CognitoVerifier> verifier_;
};

TestKey* CognitoVerifierTest::key_ = nullptr;
TestKey* CognitoVerifierTest::other_key_ = nullptr;

TEST_F(CognitoVerifierTest, AddressesFollowTheEndpointButTheIssuerStaysStandard) {
  EXPECT_EQ(verifier_->Issuer(), "https://cognito-idp.us-east-1.amazonaws.com/us-east-1_TestPool");
  EXPECT_EQ(verifier_->JWKSURL(), server_.Endpoint() + "/us-east-1_TestPool/.well-known/jwks.json");
  // No ttl is given in SetUp, so the zero default turns into one hour.
  EXPECT_EQ(verifier_->TTL(), std::chrono::hours(1));
}

// Stands outside the fixture, which would set the very variable this test needs unset.
TEST(CognitoVerifierAddressTest, WithoutEndpointSettingsTheKeySetIsTheIssuers) {
  std::optional<std::string> saved_service, saved_global;
  if (const char* v = std::getenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER")) saved_service = v;
  if (const char* v = std::getenv("AWS_ENDPOINT_URL")) saved_global = v;
  ::unsetenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER");
  ::unsetenv("AWS_ENDPOINT_URL");
  {
    // A negative ttl is replaced like a zero one: minus three minutes becomes one hour.
    auto verifier = NewCognitoVerifier("eu-west-1_X", "c", "eu-west-1", std::chrono::minutes(-3));
    EXPECT_EQ(verifier->JWKSURL(), "https://cognito-idp.eu-west-1.amazonaws.com/eu-west-1_X/.well-known/jwks.json");
    EXPECT_EQ(verifier->TTL(), std::chrono::hours(1));
  }
  ::setenv("AWS_ENDPOINT_URL", "http://127.0.0.1:4566/", 1);
  {
    // The global endpoint ends in a slash, which must not be doubled in the key-set address, and
    // it does not change the issuer.
    auto verifier = NewCognitoVerifier("eu-west-1_X", "c", "eu-west-1", std::chrono::minutes(5));
    EXPECT_EQ(verifier->JWKSURL(), "http://127.0.0.1:4566/eu-west-1_X/.well-known/jwks.json");
    EXPECT_EQ(verifier->Issuer(), "https://cognito-idp.eu-west-1.amazonaws.com/eu-west-1_X");
    EXPECT_EQ(verifier->TTL(), std::chrono::minutes(5));
  }
  if (saved_service) ::setenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", saved_service->c_str(), 1);
  if (saved_global) {
    ::setenv("AWS_ENDPOINT_URL", saved_global->c_str(), 1);
  } else {
    ::unsetenv("AWS_ENDPOINT_URL");
  }
}

TEST_F(CognitoVerifierTest, ValidTokenGivesItsClaims) {
  base::Json claims = Claims("ana@example.com");
  // Both groups are staff roles, so the answer shows that order decides.
  claims["cognito:groups"] = {"treasurer", "admin"};
  claims["exp"] = 2000000000LL;
  auto result = verifier_->VerifyToken(base::Background(), key_->Sign(claims));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->subject, "sub-ana@example.com");
  EXPECT_EQ(result->email, "ana@example.com");
  EXPECT_EQ(result->tenant_id, "tenant-a");
  EXPECT_EQ(result->role.String(), "treasurer");
  EXPECT_EQ(base::UnixSeconds(result->expiry), 2000000000LL);
}

// Every way a token can be refused, with what it must answer.
TEST_F(CognitoVerifierTest, TokenChecks) {
  enum Want { kPass, kExpired, kSignature, kIssuer, kAudience, kUse, kRole };
  struct Case {
    std::string name;
    std::function<void(base::Json&)> edit;
    Want want;
    // Null stands for the fixture's own key; the pointer is not owned.
    const TestKey* signer;
    std::string kid;
  };
  // The time cases lie at 4 and 6 minutes, a minute either side of the 5-minute skew, so the time
  // the test itself takes does not tip them. Apart from expiry and issuer, time faults and key
  // faults share the signature error. Where a token breaks two rules, the expected answer pins
  // down the order of the checks.
  const std::vector<Case> cases = {
      {"expired 4 minutes ago passes (skew)", [](base::Json& c) { c["exp"] = UnixNowPlus(-240); }, kPass, nullptr, ""},
      {"expired 6 minutes ago", [](base::Json& c) { c["exp"] = UnixNowPlus(-360); }, kExpired, nullptr, ""},
      {"issued 4 minutes in the future passes", [](base::Json& c) { c["iat"] = UnixNowPlus(240); }, kPass, nullptr, ""},
      {"issued 6 minutes in the future", [](base::Json& c) { c["iat"] = UnixNowPlus(360); }, kSignature, nullptr, ""},
      {"not valid for 6 more minutes", [](base::Json& c) { c["nbf"] = UnixNowPlus(360); }, kSignature, nullptr, ""},
      {"no expiry", [](base::Json& c) { c.erase("exp"); }, kSignature, nullptr, ""},
      {"expiry not a number", [](base::Json& c) { c["exp"] = "tomorrow"; }, kSignature, nullptr, ""},
      {"fractional expiry", [](base::Json& c) { c["exp"] = UnixNowPlus(600) + 0.5; }, kPass, nullptr, ""},
      {"token of another pool",
       [](base::Json& c) { c["iss"] = "https://cognito-idp.us-east-1.amazonaws.com/us-east-1_Other"; }, kIssuer, nullptr, ""},
      {"issuer without pool", [](base::Json& c) { c.erase("iss"); }, kIssuer, nullptr, ""},
      {"expired and of another pool: the expiry wins",
       [](base::Json& c) {
         c["exp"] = UnixNowPlus(-3600);
         c["iss"] = "https://elsewhere.example.com/pool";
       },
       kExpired, nullptr, ""},
      {"audience list holding the client", [](base::Json& c) { c["aud"] = {"other", 7, kClient}; }, kPass, nullptr, ""},
      {"audience list without the client", [](base::Json& c) { c["aud"] = {"other", "client-ab"}; }, kAudience, nullptr, ""},
      {"other audience", [](base::Json& c) { c["aud"] = "client-xyz"; }, kAudience, nullptr, ""},
      {"access token (no audience)",
       [](base::Json& c) {
         // Audience is checked before token use, so this one is refused for the missing audience
         // although its token use is wrong as well.
         c.erase("aud");
         c["token_use"] = "access";
         c["client_id"] = kClient;
       },
       kAudience, nullptr, ""},
      {"access token that names the client as audience",
       [](base::Json& c) { c["token_use"] = "access"; }, kUse, nullptr, ""},
      {"no token use", [](base::Json& c) { c.erase("token_use"); }, kUse, nullptr, ""},
      {"token use in other case", [](base::Json& c) { c["token_use"] = "ID"; }, kUse, nullptr, ""},
      {"groups treasurer then admin", [](base::Json& c) { c["cognito:groups"] = {"treasurer", "admin"}; }, kPass, nullptr, ""},
      {"other group first", [](base::Json& c) { c["cognito:groups"] = {"auditors", "admin"}; }, kRole, nullptr, ""},
      {"no group", [](base::Json& c) { c["cognito:groups"] = base::Json::array(); }, kRole, nullptr, ""},
      {"groups claim missing", [](base::Json& c) { c.erase("cognito:groups"); }, kRole, nullptr, ""},
      {"groups claim a text", [](base::Json& c) { c["cognito:groups"] = "admin"; }, kRole, nullptr, ""},
      {"role in other case", [](base::Json& c) { c["cognito:groups"] = {"Admin"}; }, kRole, nullptr, ""},
      {"key id absent from the set", [](base::Json&) {}, kSignature, nullptr, "key-2"},
      {"signed with another key of the same id", [](base::Json&) {}, kSignature, other_key_, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Json claims = Claims();
    c.edit(claims);
    const TestKey* signer = c.signer ? c.signer : key_;
    auto result = verifier_->VerifyToken(base::Background(), signer->Sign(claims, c.kid));
    switch (c.want) {
      case kPass:
        EXPECT_TRUE(result) << result.error().Text();
        break;
      case kExpired:
        // ASSERT ends the whole test at once, which keeps error() from being asked of a result
        // that has none.
        ASSERT_FALSE(result);
        EXPECT_TRUE(base::Is(result.error(), ErrTokenExpired()));
        EXPECT_EQ(result.error().Text(), "token expired");
        break;
      case kSignature:
        ASSERT_FALSE(result);
        EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenSignature()));
        // The signature error is the one that carries its cause, so its text is compared by
        // prefix; the others must match in full.
        EXPECT_TRUE(result.error().Text().starts_with("invalid token signature: ")) << result.error().Text();
        break;
      case kIssuer:
        ASSERT_FALSE(result);
        EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenIssuer()));
        EXPECT_EQ(result.error().Text(), "invalid token issuer");
        break;
      case kAudience:
        ASSERT_FALSE(result);
        EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenAudience()));
        EXPECT_EQ(result.error().Text(), "invalid token audience");
        break;
      case kUse:
        ASSERT_FALSE(result);
        EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenUse()));
        EXPECT_EQ(result.error().Text(), "invalid token use");
        break;
      case kRole:
        ASSERT_FALSE(result);
        EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenRole()));
        EXPECT_EQ(result.error().Text(), "invalid staff role");
        break;
    }
  }
  // The one fetch covers the token with the unknown id "key-2" too: a key that is not in the set
  // does not set off another fetch.
  EXPECT_EQ(server_.Fetches(), 1) << "the key set is fetched once and then served from the cache";
}

TEST_F(CognitoVerifierTest, MissingEmailGivesEmptyEmail) {
  base::Json claims = Claims();
  claims.erase("email");
  claims["custom:tenant_id"] = 42;
  auto result = verifier_->VerifyToken(base::Background(), key_->Sign(claims));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->email, "");
  EXPECT_EQ(result->tenant_id, "");
}

TEST_F(CognitoVerifierTest, MalformedTokensAreSignatureFaults) {
  // A genuine token whose parts the last four entries reuse, so what fails is the signature or
  // payload that was changed.
  const std::string good = key_->Sign(Claims());
  const std::string header_none = base::Base64URLEncode(R"({"alg":"none","kid":"key-1"})");
  const std::string header_hs = base::Base64URLEncode(R"({"alg":"HS256","kid":"key-1"})");
  const std::string payload = base::Base64URLEncode(Claims().dump());
  // Wrong part counts come first, then unreadable parts, a header that is a list, headers naming
  // "none" or "HS256", and a genuine token with its signature emptied, replaced or lengthened or
  // its payload exchanged.
  const std::vector<std::string> tokens = {
      "",
      "not-a-token",
      "a.b",
      "a.b.c.d",
      "!!!.???.***",
      base::Base64URLEncode("[1,2]") + "." + payload + ".c2ln",
      header_none + "." + payload + ".",
      header_none + "." + payload + ".c2ln",
      header_hs + "." + payload + ".c2ln",
      good.substr(0, good.rfind('.')) + ".",
      good.substr(0, good.rfind('.') + 1) + "AAAA",
      good + "x",
      std::string(good.begin(), good.begin() + good.find('.')) + "." +
          base::Base64URLEncode("{\"exp\": 1e400}") + good.substr(good.rfind('.')),
  };
  for (const std::string& token : tokens) {
    SCOPED_TRACE(token);
    auto result = verifier_->VerifyToken(base::Background(), token);
    ASSERT_FALSE(result);
    EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenSignature())) << result.error().Text();
    EXPECT_TRUE(result.error().Text().starts_with("invalid token signature: ")) << result.error().Text();
  }
}

TEST_F(CognitoVerifierTest, FailuresAreLogged) {
  base::log::ScopedCapture capture;
  base::Json claims = Claims();
  claims["aud"] = "someone-else";
  ASSERT_FALSE(verifier_->VerifyToken(base::Background(), key_->Sign(claims)));
  auto mismatch = capture.sink().Find("jwt audience mismatch");
  ASSERT_EQ(mismatch.size(), 1u);
  EXPECT_EQ(mismatch[0].Get("expectedClientID"), kClient);

  claims = Claims();
  claims["exp"] = UnixNowPlus(-3600);
  ASSERT_FALSE(verifier_->VerifyToken(base::Background(), key_->Sign(claims)));
  auto parse = capture.sink().Find("jwt parse failed");
  ASSERT_EQ(parse.size(), 1u);
  EXPECT_EQ(parse[0].Get("classified"), "token expired");
  // The detail stays in the log: the caller with an expired token is told just the fixed text.
  EXPECT_NE(parse[0].Get("error"), "");
}

TEST_F(CognitoVerifierTest, KeySetAnswersThatAreNotKeySets) {
  struct Case {
    std::string name;
    int status;
    std::string document;
  };
  // A status of 0 lets the server answer with its document, so the last two cases fail on what is
  // in it rather than on the status.
  const std::vector<Case> cases = {
      {"server error", 500, ""},
      {"not found", 404, ""},
      {"not JSON", 0, "<html>hello</html>"},
      {"no keys list", 0, R"({"keys": {}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetStatus(c.status);
    server_.SetDocument(c.document);
    auto verifier = NewCognitoVerifier(kPool, kClient, kRegion);
    auto result = verifier->VerifyToken(base::Background(), key_->Sign(Claims()));
    ASSERT_FALSE(result);
    EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenSignature()));
    EXPECT_TRUE(result.error().Text().starts_with("invalid token signature: ")) << result.error().Text();
  }
  // Once the address answers, the next verification fetches again and passes.
  server_.SetStatus(0);
  server_.SetDocument(KeySetDocument({key_}));
  // The fixture's verifier has not been used until here, so it makes its first fetch now.
  EXPECT_TRUE(verifier_->VerifyToken(base::Background(), key_->Sign(Claims())));
}

TEST_F(CognitoVerifierTest, UnreachableKeySetAddress) {
  base::log::ScopedCapture capture;
  // Takes the fixture's endpoint as the value to restore and must come before the new verifier,
  // which reads the variable when built.
  ScopedEndpoint closed("http://127.0.0.1:1");
  auto verifier = NewCognitoVerifier(kPool, kClient, kRegion);
  auto result = verifier->VerifyToken(base::Background(), key_->Sign(Claims()));
  ASSERT_FALSE(result);
  EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenSignature()));
  EXPECT_TRUE(result.error().Text().starts_with("invalid token signature: jwks fetch http://127.0.0.1:1/"))
      << result.error().Text();
  auto logged = capture.sink().Find("jwks fetch failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Get("url"), "http://127.0.0.1:1/us-east-1_TestPool/.well-known/jwks.json");
}

TEST_F(CognitoVerifierTest, FirstFetchHonoursTheCallersContext) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Cancelled before the call, so the first fetch must fail without reaching the server; the count
  // of 0 shows it.
  cancel();
  auto result = verifier_->VerifyToken(ctx, key_->Sign(Claims()));
  ASSERT_FALSE(result);
  EXPECT_TRUE(base::Is(result.error(), ErrInvalidTokenSignature()));
  EXPECT_TRUE(base::Contains(result.error().Text(), "context canceled")) << result.error().Text();
  EXPECT_EQ(server_.Fetches(), 0);
}

TEST_F(CognitoVerifierTest, RedirectsAreNotFollowed) {
  server_.SetRedirect(server_.Endpoint() + "/elsewhere.json");
  auto result = verifier_->VerifyToken(base::Background(), key_->Sign(Claims()));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Text().starts_with("invalid token signature: jwks fetch ")) << result.error().Text();
  EXPECT_TRUE(base::Contains(result.error().Text(), "unexpected HTTP status 302")) << result.error().Text();
}

TEST_F(CognitoVerifierTest, ConcurrentVerificationsShareOneKeySet) {
  const std::string token = key_->Sign(Claims());
  // Fills the cache before the threads start, so they are served from it and the count stays at
  // one.
  ASSERT_TRUE(verifier_->VerifyToken(base::Background(), token));
  std::atomic<int> passed{0};
  {
    // The jthreads join when the vector goes out of scope, so passed is final when it is read
    // below: 8 threads by 20 calls make 160.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        for (int j = 0; j < 20; ++j) {
          if (verifier_->VerifyToken(base::Background(), token)) passed++;
        }
      });
    }
  }
  EXPECT_EQ(passed.load(), 160);
  EXPECT_EQ(server_.Fetches(), 1);
}

// Waits (bounded) until `done` holds.
template <class F>
bool Eventually(F done) {
  // At most 1000 waits of 10 ms, about ten seconds plus the time the checks take, and then one
  // last try whose result counts.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST_F(CognitoVerifierTest, BackgroundRefreshPicksUpRotatedKeysUntilStop) {
  TestKey rotated("key-2");
  auto verifier = NewCognitoVerifier(kPool, kClient, kRegion, std::chrono::milliseconds(100));
  ASSERT_TRUE(verifier->VerifyToken(base::Background(), key_->Sign(Claims())));
  const std::string new_token = rotated.Sign(Claims());
  auto before = verifier->VerifyToken(base::Background(), new_token);
  ASSERT_FALSE(before);
  EXPECT_TRUE(base::Is(before.error(), ErrInvalidTokenSignature()));

  server_.SetDocument(KeySetDocument({key_, &rotated}));
  EXPECT_TRUE(Eventually([&] { return verifier->VerifyToken(base::Background(), new_token).has_value(); }))
      << "the background refresh should have fetched the rotated set";

  // A refresh that fails keeps the set the cache has.
  server_.SetStatus(503);
  // Read after the switch to 503, so a higher count means a refresh that met the failure.
  const int failed_from = server_.Fetches();
  EXPECT_TRUE(Eventually([&] { return server_.Fetches() > failed_from; }));
  EXPECT_TRUE(verifier->VerifyToken(base::Background(), new_token));

  verifier->Stop();
  verifier->Stop();
  const int stopped_at = server_.Fetches();
  // Five intervals of 100 ms: a refresh still running would have fetched again in that time.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(server_.Fetches(), stopped_at) << "no refresh after Stop";
  EXPECT_TRUE(verifier->VerifyToken(base::Background(), new_token)) << "the cached set still serves";
}

// The key set fetched in the background before any verification serves the
// first one; a preload that fails leaves the fetch to that verification.
TEST_F(CognitoVerifierTest, APreloadedKeySetServesTheFirstVerification) {
  verifier_->Preload();
  // Preload returns at once, so the test waits for the fetch to reach the server. The verification
  // after it must not add a second one.
  ASSERT_TRUE(Eventually([&] { return server_.Fetches() == 1; }));
  EXPECT_TRUE(verifier_->VerifyToken(base::Background(), key_->Sign(Claims())));
  verifier_->Preload();  // a set is cached: nothing more to fetch
  EXPECT_TRUE(verifier_->VerifyToken(base::Background(), key_->Sign(Claims())));
  EXPECT_EQ(server_.Fetches(), 1);

  base::log::ScopedCapture capture;
  server_.SetStatus(503);
  auto failing = NewCognitoVerifier(kPool, kClient, kRegion);
  failing->Preload();
  // A failed preload shows in the log alone, and waiting for that line makes sure that it is over
  // before the server answers normally again.
  ASSERT_TRUE(Eventually([&] { return !capture.sink().Find("jwks prefetch failed").empty(); }));
  // One fetch from the first verifier and one from this preload; the verification below makes the
  // third.
  EXPECT_EQ(server_.Fetches(), 2);
  server_.SetStatus(0);
  EXPECT_TRUE(failing->VerifyToken(base::Background(), key_->Sign(Claims())));
  EXPECT_EQ(server_.Fetches(), 3);
}

}  // namespace
}  // namespace tolvia::infrastructure::cognito

namespace tolvia::infrastructure::cognito {
namespace {

TEST(CognitoJWKSCacheTest, FetchesOnlyRegisteredAllowedAddresses) {
  std::vector<std::string> fetched;
  // The fetch is replaced by a function that notes the address and gives an empty key set, so
  // nothing goes over the network and each fetch can be counted.
  JWKSCache cache(base::Background(), [&](const base::Context&, const std::string& url) -> base::Result<std::string> {
    fetched.push_back(url);
    return std::string(R"({"keys": []})");
  });
  const std::string url = "http://127.0.0.1:9/pool/.well-known/jwks.json";
  struct Case {
    std::string name;
    std::string url;
    std::vector<std::string> allow_list;
    std::chrono::nanoseconds interval;
    std::string want;
  };
  // The address of the first case is in its own allow-list, so the scheme alone gets it refused.
  // The second and third use a good address with one other argument wrong.
  const std::vector<Case> refused = {
      {"not a web address", "file:///etc/passwd", {"file:///etc/passwd"}, std::chrono::hours(1),
       "jwks cache: invalid key-set address \"file:///etc/passwd\""},
      {"outside its allow-list", url, {"http://127.0.0.1:9/other"}, std::chrono::hours(1),
       "jwks cache: \"" + url + "\" is not in the fetch allow-list"},
      {"no refresh interval", url, {url}, std::chrono::nanoseconds(0), "jwks cache: refresh interval must be positive"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    auto registered = cache.Register(c.url, c.interval, c.allow_list);
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().Text(), c.want);
    // A refused registration must leave nothing behind, or Get would serve an address the cache
    // turned down.
    EXPECT_FALSE(cache.IsRegistered(c.url));
  }
  auto unregistered = cache.Get(base::Background(), url);
  ASSERT_FALSE(unregistered);
  EXPECT_EQ(unregistered.error().Text(), "jwks cache: \"" + url + "\" is not registered");
  EXPECT_TRUE(fetched.empty());

  ASSERT_TRUE(cache.Register(url, std::chrono::hours(1), {url}));
  auto set = cache.Get(base::Background(), url);
  ASSERT_TRUE(set) << set.error().Text();
  EXPECT_EQ((*set)->Size(), 0u);
  ASSERT_TRUE(cache.Get(base::Background(), url));
  // Two Gets, one address noted: the second came from the cache, and the interval of an hour keeps
  // a refresh out of the count.
  EXPECT_EQ(fetched, std::vector<std::string>{url});
  cache.Stop();
}

TEST(CognitoJWKSCacheTest, KeysThatCannotServeAreSkipped) {
  TestKey good("good");
  // The hs, enc and broken entries are copies of the good key with one property spoiled and an id
  // of their own, so that property is what gets them skipped.
  base::Json hs = good.PublicJWK();
  hs["alg"] = "HS256";
  hs["kid"] = "hs";
  base::Json enc = good.PublicJWK();
  enc["use"] = "enc";
  enc["kid"] = "enc";
  base::Json broken = good.PublicJWK();
  broken["n"] = "***";
  broken["kid"] = "broken";
  // Of six entries, among them a key of another type and a bare number, the one good key remains
  // and the parse as a whole succeeds.
  const base::Json doc{{"keys", {good.PublicJWK(), hs, enc, broken, {{"kty", "EC"}, {"kid", "ec"}}, 7}}};
  auto set = KeySet::Parse(doc.dump());
  ASSERT_TRUE(set) << set.error().Text();
  EXPECT_EQ((*set)->Size(), 1u);
  EXPECT_TRUE((*set)->Has("good"));
  EXPECT_FALSE((*set)->Has("broken"));
}

TEST_F(CognitoVerifierTest, AnAddressTheCacheRefusesFailsRegistration) {
  base::log::ScopedCapture capture;
  // The cache does not take an ftp address, so verification stops at registration and the error
  // comes back as it is, not as a signature fault.
  ScopedEndpoint bad("ftp://127.0.0.1");
  auto verifier = NewCognitoVerifier(kPool, kClient, kRegion);
  auto result = verifier->VerifyToken(base::Background(), key_->Sign(Claims()));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Text().starts_with("register jwks cache: jwks cache: invalid key-set address "))
      << result.error().Text();
  EXPECT_EQ(capture.sink().Find("jwks cache register failed").size(), 1u);
}

}  // namespace
}  // namespace tolvia::infrastructure::cognito
