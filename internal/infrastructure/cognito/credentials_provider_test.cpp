// The provider's caching, renewal and locking, with an identity pool whose
// key lifetimes the test chooses (the local identity pool always answers keys
// of about 90 seconds; the exchange against it is in cognito_services_test.cpp).
#include "internal/infrastructure/cognito/credentials_provider.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/base/json.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/identity_pool.hpp"

namespace tolvia::infrastructure::cognito {
namespace {

// Hands out keys "AK<n>" valid for `lifetime`, recording the tokens it was given.
class CountingPool final : public IdentityPoolClient {
 public:
  base::Result<AWSCredentials> GetCredentials(const base::Context&, const std::string& id_token) override {
    std::unique_lock lock(mu_);
    tokens.push_back(id_token);
    const int n = ++exchanges;
    if (hold) released_.wait(lock, [&] { return !hold; });
    if (fail) return base::Fail("identity pool get id: boom");
    AWSCredentials creds{"AK" + std::to_string(n), "SK" + std::to_string(n), "ST" + std::to_string(n), {}};
    if (lifetime) creds.expiration = base::Now() + *lifetime;
    return creds;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      hold = false;
    }
    released_.notify_all();
  }
  std::optional<std::chrono::seconds> lifetime = std::chrono::hours(1);
  bool fail = false;
  bool hold = false;
  int exchanges = 0;
  std::vector<std::string> tokens;

 private:
  std::mutex mu_;
  std::condition_variable released_;
};

class CognitoCredentialsProviderTest : public ::testing::Test {
 protected:
  std::shared_ptr<CountingPool> pool_ = std::make_shared<CountingPool>();
  std::shared_ptr<DynamicCredentialsProvider> provider_ = NewDynamicCredentialsProvider(pool_);
  base::Context with_token_ = WithToken(base::Background(), "id-token-1");
};

TEST_F(CognitoCredentialsProviderTest, KeysAreCachedUntilFiveMinutesBeforeExpiry) {
  struct Case {
    std::string name;
    std::optional<std::chrono::seconds> lifetime;
    int exchanges_after_second_call;
  };
  const std::vector<Case> cases = {
      {"expiring in 6 minutes: served from the cache", std::chrono::minutes(6), 1},
      {"expiring in 4 minutes: renewed", std::chrono::minutes(4), 2},
      {"already expired: renewed", std::chrono::seconds(-10), 2},
      {"no expiry: never renewed", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pool = std::make_shared<CountingPool>();
    pool->lifetime = c.lifetime;
    DynamicCredentialsProvider provider(pool);
    auto first = provider.Retrieve(with_token_);
    ASSERT_TRUE(first) << first.error().Text();
    EXPECT_EQ(first->access_key_id, "AK1");
    EXPECT_EQ(first->secret_access_key, "SK1");
    EXPECT_EQ(first->session_token, "ST1");
    EXPECT_EQ(first->expires.has_value(), c.lifetime.has_value());
    auto second = provider.Retrieve(with_token_);
    ASSERT_TRUE(second);
    EXPECT_EQ(pool->exchanges, c.exchanges_after_second_call);
    EXPECT_EQ(second->access_key_id, "AK" + std::to_string(c.exchanges_after_second_call));
  }
}

TEST_F(CognitoCredentialsProviderTest, NoTokenInContext) {
  auto missing = provider_->Retrieve(base::Background());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrUnauthenticated()));
  EXPECT_EQ(missing.error().Text(), "unauthenticated: no token in context for credential refresh");
  EXPECT_EQ(pool_->exchanges, 0);

  // A token of another type is no token.
  auto wrong_type = provider_->Retrieve(base::WithValue(base::Background(), kTokenKey, 42));
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(base::Is(wrong_type.error(), ErrUnauthenticated()));

  // An empty text is exchanged like any token.
  ASSERT_TRUE(provider_->Retrieve(WithToken(base::Background(), "")));
  EXPECT_EQ(pool_->tokens, std::vector<std::string>{""});
}

TEST_F(CognitoCredentialsProviderTest, DueKeysWithoutTokenFailAndStayHeld) {
  pool_->lifetime = std::chrono::minutes(2);
  ASSERT_TRUE(provider_->Retrieve(with_token_));
  auto background = provider_->Retrieve(base::Background());
  ASSERT_FALSE(background);
  EXPECT_TRUE(base::Is(background.error(), ErrUnauthenticated()));
  pool_->fail = true;
  auto failed = provider_->Retrieve(with_token_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "refresh identity pool credentials: identity pool get id: boom");
  pool_->fail = false;
  pool_->lifetime = std::chrono::hours(1);
  auto renewed = provider_->Retrieve(with_token_);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->access_key_id, "AK3");
}

TEST_F(CognitoCredentialsProviderTest, ConcurrentRequestsWithDueKeysCauseOneExchange) {
  // Held keys that are due: every request passes the quick look and queues for
  // the renewal; the first renewal waits until the others have queued.
  pool_->lifetime = std::chrono::minutes(1);
  ASSERT_TRUE(provider_->Retrieve(with_token_));
  pool_->lifetime = std::chrono::hours(1);
  pool_->hold = true;
  constexpr int kCallers = 10;
  std::latch start(kCallers);
  std::vector<base::Result<cloud::Credentials>> results(kCallers, base::Fail("not run"));
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kCallers; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        results[i] = provider_->Retrieve(with_token_);
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pool_->Release();
  }
  EXPECT_EQ(pool_->exchanges, 2) << "one exchange for the first keys, one renewal for all callers";
  for (const auto& r : results) {
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->access_key_id, "AK2");
  }
}

TEST_F(CognitoCredentialsProviderTest, SignInRefreshReplacesValidKeysWithTheNewUsers) {
  ASSERT_TRUE(provider_->RefreshForSignIn(base::Background(), "first-user"));
  auto first = provider_->Retrieve(base::Background());
  ASSERT_TRUE(first) << "valid keys need no token";
  EXPECT_EQ(first->access_key_id, "AK1");

  ASSERT_TRUE(provider_->RefreshForSignIn(base::Background(), "second-user"));
  auto second = provider_->Retrieve(base::Background());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->access_key_id, "AK2");
  EXPECT_EQ(pool_->tokens, (std::vector<std::string>{"first-user", "second-user"}));
}

TEST_F(CognitoCredentialsProviderTest, FailedSignInRefreshKeepsValidKeys) {
  ASSERT_TRUE(provider_->RefreshForSignIn(base::Background(), "first-user"));
  pool_->fail = true;
  auto refreshed = provider_->RefreshForSignIn(base::Background(), "second-user");
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().Text(), "refresh identity pool credentials: identity pool get id: boom");
  auto still = provider_->Retrieve(base::Background());
  ASSERT_TRUE(still);
  EXPECT_EQ(still->access_key_id, "AK1");
}

TEST_F(CognitoCredentialsProviderTest, ClearDropsTheKeys) {
  ASSERT_TRUE(provider_->RefreshForSignIn(base::Background(), "user"));
  provider_->Clear();
  auto after = provider_->Retrieve(base::Background());
  ASSERT_FALSE(after) << "no keys are left to sign with";
  EXPECT_TRUE(base::Is(after.error(), ErrUnauthenticated()));
  ASSERT_TRUE(provider_->Retrieve(with_token_));
  EXPECT_EQ(pool_->exchanges, 2);
}

TEST(CognitoProviderWithoutPoolTest, FailsWithoutCrashing) {
  DynamicCredentialsProvider provider(nullptr);
  auto r = provider.Retrieve(WithToken(base::Background(), "t"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "refresh identity pool credentials: identity pool client not configured");
  EXPECT_FALSE(provider.RefreshForSignIn(base::Background(), "t"));
}

// The exchange itself, over an identity-pool API that answers what the test says.
class ScriptedIdentityAPI final : public IdentityPoolAPI {
 public:
  base::Result<base::Json> GetId(const base::Context&, const base::Json& in) override {
    get_id.push_back(in);
    if (get_id_fault) return base::Fail(*get_id_fault);
    return base::Json{{"IdentityId", "us-east-1:identity-" + std::to_string(get_id.size())}};
  }
  base::Result<base::Json> GetCredentialsForIdentity(const base::Context&, const base::Json& in) override {
    get_credentials.push_back(in);
    return answer;
  }
  std::vector<base::Json> get_id, get_credentials;
  std::optional<base::Error> get_id_fault;
  base::Json answer;
};

TEST(CognitoIdentityPoolExchangeTest, LoginsAndAnswers) {
  auto api = std::make_shared<ScriptedIdentityAPI>();
  auto client = NewIdentityPoolClientWithAPI(api, {"us-east-1:pool", "us-east-1", "us-east-1_UserPool"});
  api->answer = {{"Credentials",
                  {{"AccessKeyId", "AK"}, {"SecretKey", "SK"}, {"SessionToken", "ST"}, {"Expiration", 1700000000.5}}}};
  auto creds = client->GetCredentials(base::Background(), "id-token");
  ASSERT_TRUE(creds) << creds.error().Text();
  EXPECT_EQ(creds->access_key_id, "AK");
  EXPECT_EQ(creds->secret_access_key, "SK");
  EXPECT_EQ(creds->session_token, "ST");
  EXPECT_EQ(base::UnixSeconds(creds->expiration), 1700000000);
  const base::Json logins{{"cognito-idp.us-east-1.amazonaws.com/us-east-1_UserPool", "id-token"}};
  EXPECT_EQ(api->get_id[0], (base::Json{{"IdentityPoolId", "us-east-1:pool"}, {"Logins", logins}}));
  EXPECT_EQ(api->get_credentials[0], (base::Json{{"IdentityId", "us-east-1:identity-1"}, {"Logins", logins}}));

  ASSERT_TRUE(client->GetCredentials(base::Background(), "id-token"));
  EXPECT_EQ(api->get_id.size(), 2u) << "the identity id is not remembered";
  EXPECT_EQ(api->get_credentials[1]["IdentityId"], "us-east-1:identity-2");

  api->answer = {{"Credentials", {{"AccessKeyId", "AK"}}}};
  auto partial = client->GetCredentials(base::Background(), "t");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->secret_access_key, "");
  EXPECT_TRUE(base::IsZero(partial->expiration));

  api->answer = {{"IdentityId", "x"}};
  auto empty = client->GetCredentials(base::Background(), "t");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "identity pool: empty credentials response");

  api->get_id_fault = base::Error::New("no such pool");
  auto fault = client->GetCredentials(base::Background(), "t");
  ASSERT_FALSE(fault);
  EXPECT_EQ(fault.error().Text(), "identity pool get id: no such pool");
}

TEST(CognitoIdentityPoolExchangeTest, ProviderNameUsesTheUserPoolsRegion) {
  EXPECT_EQ(UserPoolProviderName("eu-west-1_Abc", "us-east-1"), "cognito-idp.eu-west-1.amazonaws.com/eu-west-1_Abc");
  EXPECT_EQ(UserPoolProviderName("plainid", "us-east-1"), "cognito-idp.us-east-1.amazonaws.com/plainid");
}

}  // namespace
}  // namespace tolvia::infrastructure::cognito
