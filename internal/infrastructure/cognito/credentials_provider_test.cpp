// The provider's caching, renewal and its one renewal in flight, with an
// identity pool whose key lifetimes the test chooses and a clock the test moves
// on (the local identity pool always answers keys of about 90 seconds; the
// exchange against it is in cognito_services_test.cpp).
#include "internal/infrastructure/cognito/credentials_provider.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/base/json.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/identity_pool.hpp"
#include "internal/testsupport/fake/cloud_identity_pool.hpp"

namespace tolvia::infrastructure::cognito {
namespace {

// The provider's clock: the system clock moved on by what the test says.
class TestClock {
 public:
  // Moves with real time plus the offset, so cases keep several seconds between a key's age and
  // the margin to absorb the test's own running time.
  base::Time Now() const { return base::Now() + std::chrono::seconds(ahead_.load()); }
  void Advance(std::chrono::seconds by) { ahead_ += by.count(); }
  DynamicCredentialsProvider::NowFunc Func() {
    // The returned function points at this clock, so the clock must outlive the provider that
    // calls it.
    return [this] { return Now(); };
  }

 private:
  // Atomic because the provider reads the clock on its renewal thread while the test may advance
  // it on another.
  std::atomic<long long> ahead_{0};
};

// Runs `fn` on a thread of its own; the test joins it through the future.
template <class Fn>
auto OnItsOwn(Fn fn) {
  // The future of std::async blocks in its destructor until the call ends, so a test that leaves
  // early while the pool is held would hang there.
  return std::async(std::launch::async, std::move(fn));
}

// The result of a call that must not wait for a renewal held in the pool. The
// bound is generous and only makes a fault fail instead of hang: on giving up,
// the pool is released.
base::Result<cloud::Credentials> WithoutWaiting(testsupport::fake::KeysExchange& pool,
                                                std::function<base::Result<cloud::Credentials>()> call) {
  auto f = OnItsOwn(std::move(call));
  if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waited for the renewal";
    // Without the release, get() below would wait for a call that is itself stuck behind the held
    // renewal.
    pool.Release();
  }
  return f.get();
}

class CognitoCredentialsProviderTest : public ::testing::Test {
 protected:
  TestClock clock_;
  std::shared_ptr<testsupport::fake::KeysExchange> pool_ = std::make_shared<testsupport::fake::KeysExchange>();
  // Declared after the clock and the pool, so it is destroyed first and joins its renewal thread
  // before the test's handles on them go.
  std::shared_ptr<DynamicCredentialsProvider> provider_ =
      std::make_shared<DynamicCredentialsProvider>(pool_, clock_.Func());
  base::Context with_token_ = WithToken(base::Background(), "id-token-1");
};

TEST_F(CognitoCredentialsProviderTest, KeysAreRenewedWithinTheMarginOfTheirLifetime) {
  // The margin is 5 minutes, or half the keys' lifetime when that is shorter.
  struct Case {
    std::string name;
    std::optional<std::chrono::seconds> lifetime;
    std::chrono::seconds later;
    int exchanges_after_second_call;
  };
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Each case makes one call to fill the cache, moves the clock by `later` and calls again. For
  // 8-minute keys the margin is half, 4 minutes; after 210 seconds 4.5 minutes are left, so the
  // second call stays in the cache.
  const std::vector<Case> cases = {
      {"hour-long keys with 6 minutes left: served from the cache", hours(1), minutes(54), 1},
      {"hour-long keys with 4 minutes left: renewed", hours(1), minutes(56), 2},
      {"90-second keys with 50 seconds left: served from the cache", seconds(90), seconds(40), 1},
      {"90-second keys with 40 seconds left: renewed", seconds(90), seconds(50), 2},
      {"8-minute keys with 4.5 minutes left: served from the cache", minutes(8), seconds(210), 1},
      {"already expired: renewed", seconds(-10), seconds(0), 2},
      {"no expiry: never renewed", std::nullopt, hours(10), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    auto pool = std::make_shared<testsupport::fake::KeysExchange>();
    pool->lifetime = c.lifetime;
    // A provider, pool and clock for each case, so the exchange count and the key numbers start
    // again from one.
    DynamicCredentialsProvider provider(pool, clock.Func());
    // Also succeeds for the keys that are already expired: a waiter gets the renewal's result as
    // it came, and expiry matters at the next call.
    auto first = provider.Retrieve(with_token_);
    ASSERT_TRUE(first) << first.error().Text();
    EXPECT_EQ(first->access_key_id, "AK1");
    EXPECT_EQ(first->secret_access_key, "SK1");
    EXPECT_EQ(first->session_token, "ST1");
    EXPECT_EQ(first->expires.has_value(), c.lifetime.has_value());
    clock.Advance(c.later);
    auto second = provider.Retrieve(with_token_);
    ASSERT_TRUE(second) << second.error().Text();
    EXPECT_EQ(pool->Exchanges(), c.exchanges_after_second_call);
    // The pool numbers its keys by exchange, so AK1 means the cache answered and AK2 means a
    // renewal did.
    EXPECT_EQ(second->access_key_id, "AK" + std::to_string(c.exchanges_after_second_call));
  }
}

TEST_F(CognitoCredentialsProviderTest, NoTokenInContext) {
  auto missing = provider_->Retrieve(base::Background());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrUnauthenticated()));
  EXPECT_EQ(missing.error().Text(), "unauthenticated: no token in context for credential refresh");
  // The token is looked up before a renewal is started, so the pool is not reached.
  EXPECT_EQ(pool_->Exchanges(), 0);

  // A token of another type is no token.
  auto wrong_type = provider_->Retrieve(base::WithValue(base::Background(), kTokenKey, 42));
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(base::Is(wrong_type.error(), ErrUnauthenticated()));

  // An empty text is exchanged like any token.
  ASSERT_TRUE(provider_->Retrieve(WithToken(base::Background(), "")));
  // The one recorded token also shows that neither refused call above got as far as the pool.
  EXPECT_EQ(pool_->tokens, std::vector<std::string>{""});
}

TEST_F(CognitoCredentialsProviderTest, DueKeysWithoutTokenFailAndStayHeld) {
  pool_->lifetime = std::chrono::minutes(2);
  ASSERT_TRUE(provider_->Retrieve(with_token_));
  // Two-minute keys have a margin of 60 seconds; after 70 seconds about 50 are left, so they are
  // due but not expired.
  clock_.Advance(std::chrono::seconds(70));  // due: within half the lifetime of the expiry
  auto background = provider_->Retrieve(base::Background());
  ASSERT_FALSE(background);
  EXPECT_TRUE(base::Is(background.error(), ErrUnauthenticated()));
  pool_->fail = true;
  // With no renewal in flight this call starts one and waits for its outcome, so it gets the
  // failure although the old keys have not expired.
  auto failed = provider_->Retrieve(with_token_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "refresh identity pool credentials: identity pool get id: boom");
  pool_->fail = false;
  pool_->lifetime = std::chrono::hours(1);
  auto renewed = provider_->Retrieve(with_token_);
  ASSERT_TRUE(renewed);
  // The failed exchange took number 2, so the first success after it brings AK3.
  EXPECT_EQ(renewed->access_key_id, "AK3");
}

TEST_F(CognitoCredentialsProviderTest, CallersWithoutValidKeysShareOneRenewal) {
  // No keys yet: every caller needs the renewal. Each asserted outcome holds
  // however the callers interleave with it; the pause only makes it likely
  // that they all wait while it is held.
  pool_->Hold();
  constexpr int kCallers = 10;
  // Lets the ten threads go together, once the last has arrived, so that they crowd into Retrieve.
  std::latch start(kCallers);
  std::vector<std::future<base::Result<cloud::Credentials>>> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.push_back(OnItsOwn([&] {
      start.arrive_and_wait();
      return provider_->Retrieve(with_token_);
    }));
  }
  pool_->AwaitExchanges(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pool_->Release();
  for (auto& c : callers) {
    auto r = c.get();
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->access_key_id, "AK1");
  }
  // The first caller under the lock starts the renewal and the others join it. One that arrives
  // after it ended finds fresh keys, because storing them and emptying renewal_ happen in one hold
  // of the lock.
  EXPECT_EQ(pool_->Exchanges(), 1) << "one renewal for all callers";
}

TEST_F(CognitoCredentialsProviderTest, ValidKeysServeWhileTheirRenewalRuns) {
  ASSERT_TRUE(provider_->Retrieve(with_token_));
  // Four of the hour's 60 minutes are left, less than the 5-minute margin.
  clock_.Advance(std::chrono::minutes(56));  // due, still valid
  pool_->Hold();
  auto renewing = OnItsOwn([&] { return provider_->Retrieve(with_token_); });
  // The second exchange, as the first filled the cache; from here on the renewal is known to be in
  // flight.
  pool_->AwaitExchanges(2);
  // The renewal is held in the pool: these answer without waiting for it.
  for (int i = 0; i < 3; ++i) {
    // Takes the branch in Retrieve that returns creds_ when a renewal is running and the keys have
    // not expired.
    auto meanwhile = WithoutWaiting(*pool_, [&] { return provider_->Retrieve(with_token_); });
    ASSERT_TRUE(meanwhile) << meanwhile.error().Text();
    EXPECT_EQ(meanwhile->access_key_id, "AK1");
  }
  // Retrieve looks for the token before it considers a running renewal, so a context without one
  // is refused here although AK1 is still valid.
  auto background = WithoutWaiting(*pool_, [&] { return provider_->Retrieve(base::Background()); });
  ASSERT_FALSE(background) << "due keys need a token, renewal or not";
  EXPECT_TRUE(base::Is(background.error(), ErrUnauthenticated()));
  pool_->Release();
  auto renewed = renewing.get();
  ASSERT_TRUE(renewed) << renewed.error().Text();
  EXPECT_EQ(renewed->access_key_id, "AK2");
  // The renewed keys are fresh, and fresh keys are returned before the token is looked at.
  auto after = provider_->Retrieve(base::Background());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->access_key_id, "AK2");
  EXPECT_EQ(pool_->Exchanges(), 2);
}

TEST_F(CognitoCredentialsProviderTest, AWaiterWhoseContextEndsLeavesTheRenewalToTheOthers) {
  pool_->Hold();
  auto patient = OnItsOwn([&] { return provider_->Retrieve(with_token_); });
  // Makes sure the patient caller is the one that started the renewal, so the callers below join
  // it and do not start their own.
  pool_->AwaitExchanges(1);
  struct Case {
    std::string name;
    std::function<base::Context()> context;
    base::Error error;
  };
  const std::vector<Case> cases = {
      {"deadline", [&] { return base::WithTimeout(with_token_, std::chrono::milliseconds(20)).first; },
       base::ErrDeadlineExceeded()},
      {"cancelled",
       [&] {
         // Cancelled before Retrieve sees it: the context derived for waiting has ended from the
         // start, and the first check finds the renewal unfinished and the caller's context over.
         auto [ctx, cancel] = base::WithCancel(with_token_);
         cancel();
         return ctx;
       },
       base::ErrCanceled()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gave_up = WithoutWaiting(*pool_, [&] { return provider_->Retrieve(c.context()); });
    ASSERT_FALSE(gave_up);
    EXPECT_TRUE(base::Is(gave_up.error(), c.error)) << gave_up.error().Text();
    EXPECT_EQ(gave_up.error().Text(), "refresh identity pool credentials: " + c.error.Text());
  }
  pool_->Release();
  auto served = patient.get();
  ASSERT_TRUE(served) << served.error().Text();
  EXPECT_EQ(served->access_key_id, "AK1");
  // One exchange in all: the callers that gave up neither stopped the shared renewal nor caused
  // another.
  EXPECT_EQ(pool_->Exchanges(), 1);
}

TEST_F(CognitoCredentialsProviderTest, ARenewalNeverOverwritesTheKeysOfALaterSignIn) {
  // The first user's renewal is still in the pool when the second user signs in.
  pool_->Hold("first-user");
  auto renewing = OnItsOwn([&] { return provider_->Retrieve(WithToken(base::Background(), "first-user")); });
  pool_->AwaitExchanges(1);
  // Raises the generation from 0 to 1. The held renewal started at 0, so when it ends RunRenewal
  // sees the difference and does not store its keys.
  ASSERT_TRUE(provider_->RefreshForSignIn(base::Background(), "second-user"));
  pool_->Release();
  // The waiter still receives the result of the renewal it waited for; what is skipped is putting
  // it in the cache.
  ASSERT_TRUE(renewing.get());
  auto held = provider_->Retrieve(base::Background());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->access_key_id, "AK2") << "the second user's keys stay";
}

TEST_F(CognitoCredentialsProviderTest, SignInRefreshReplacesValidKeysWithTheNewUsers) {
  ASSERT_TRUE(provider_->RefreshForSignIn(base::Background(), "first-user"));
  auto first = provider_->Retrieve(base::Background());
  ASSERT_TRUE(first) << "valid keys need no token";
  EXPECT_EQ(first->access_key_id, "AK1");

  // Exchanges although the first user's keys are fresh: a sign-in does not ask whether the held
  // keys are due, as they belong to someone else.
  ASSERT_TRUE(provider_->RefreshForSignIn(base::Background(), "second-user"));
  auto second = provider_->Retrieve(base::Background());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->access_key_id, "AK2");
  // Two tokens for two sign-ins: the calls to Retrieve in between were answered from the cache.
  EXPECT_EQ(pool_->tokens, (std::vector<std::string>{"first-user", "second-user"}));
}

TEST_F(CognitoCredentialsProviderTest, FailedSignInRefreshKeepsValidKeys) {
  ASSERT_TRUE(provider_->RefreshForSignIn(base::Background(), "first-user"));
  pool_->fail = true;
  // Returns on the failed exchange before the generation or the keys are touched, so AK1 remains
  // in use below.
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
  // Clear stored empty keys, which do not count as held, so Retrieve goes on to look for a token
  // and finds none.
  auto after = provider_->Retrieve(base::Background());
  ASSERT_FALSE(after) << "no keys are left to sign with";
  EXPECT_TRUE(base::Is(after.error(), ErrUnauthenticated()));
  ASSERT_TRUE(provider_->Retrieve(with_token_));
  // One exchange for the sign-in and one for the last call; the call without a token made none.
  EXPECT_EQ(pool_->Exchanges(), 2);
}

TEST(CognitoProviderWithoutPoolTest, FailsWithoutCrashing) {
  DynamicCredentialsProvider provider(nullptr);
  // Travels the full renewal path: the missing client is noticed in Exchange on the renewal thread
  // and comes back as an ordinary failure.
  auto r = provider.Retrieve(WithToken(base::Background(), "t"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "refresh identity pool credentials: identity pool client not configured");
  // The sign-in path reaches the same check directly on the caller's thread.
  EXPECT_FALSE(provider.RefreshForSignIn(base::Background(), "t"));
}

// The exchange itself, over an identity-pool API that answers what the test says.
TEST(CognitoIdentityPoolExchangeTest, LoginsAndAnswers) {
  auto api = std::make_shared<testsupport::fake::IdentityPoolAPI>();
  auto client = NewIdentityPoolClientWithAPI(api, {"us-east-1:pool", "us-east-1", "us-east-1_UserPool"});
  // The expiration is in Unix seconds with a fraction; the check below compares whole seconds.
  api->answer = {{"Credentials",
                  {{"AccessKeyId", "AK"}, {"SecretKey", "SK"}, {"SessionToken", "ST"}, {"Expiration", 1700000000.5}}}};
  auto creds = client->GetCredentials(base::Background(), "id-token");
  ASSERT_TRUE(creds) << creds.error().Text();
  EXPECT_EQ(creds->access_key_id, "AK");
  EXPECT_EQ(creds->secret_access_key, "SK");
  EXPECT_EQ(creds->session_token, "ST");
  EXPECT_EQ(base::UnixSeconds(creds->expiration), 1700000000);
  // The login is keyed by the user pool's provider name and carries the ID token; both requests
  // must send the same map.
  const base::Json logins{{"cognito-idp.us-east-1.amazonaws.com/us-east-1_UserPool", "id-token"}};
  EXPECT_EQ(api->get_id[0], (base::Json{{"IdentityPoolId", "us-east-1:pool"}, {"Logins", logins}}));
  // The identity id answered to the first request is what the second one asks credentials for.
  EXPECT_EQ(api->get_credentials[0], (base::Json{{"IdentityId", "us-east-1:identity-1"}, {"Logins", logins}}));

  ASSERT_TRUE(client->GetCredentials(base::Background(), "id-token"));
  EXPECT_EQ(api->get_id.size(), 2u) << "the identity id is not remembered";
  EXPECT_EQ(api->get_credentials[1]["IdentityId"], "us-east-1:identity-2");

  // Missing fields come back empty and not as a fault. The provider would not count such keys as
  // held, since the secret is empty.
  api->answer = {{"Credentials", {{"AccessKeyId", "AK"}}}};
  auto partial = client->GetCredentials(base::Background(), "t");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->secret_access_key, "");
  EXPECT_TRUE(base::IsZero(partial->expiration));

  api->answer = {{"IdentityId", "x"}};
  auto empty = client->GetCredentials(base::Background(), "t");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "identity pool: empty credentials response");

  // The answer is still the one without credentials, so getting this text shows that the exchange
  // stops at the first request.
  api->get_id_fault = base::Error::New("no such pool");
  auto fault = client->GetCredentials(base::Background(), "t");
  ASSERT_FALSE(fault);
  EXPECT_EQ(fault.error().Text(), "identity pool get id: no such pool");
}

TEST(CognitoIdentityPoolExchangeTest, ProviderNameUsesTheUserPoolsRegion) {
  // The region is the part of the pool id before the underscore, eu-west-1 here, and wins over the
  // second argument; an id without an underscore falls back to that argument.
  EXPECT_EQ(UserPoolProviderName("eu-west-1_Abc", "us-east-1"), "cognito-idp.eu-west-1.amazonaws.com/eu-west-1_Abc");
  EXPECT_EQ(UserPoolProviderName("plainid", "us-east-1"), "cognito-idp.us-east-1.amazonaws.com/plainid");
}

}  // namespace
}  // namespace tolvia::infrastructure::cognito
