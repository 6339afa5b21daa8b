/*
 * Checks the limiter's count, name folding, window edges and locking. Tests about time move a
 * ManualClock by hand and so never sleep; the last two run on the limiter's default clock.
 */
#include "internal/infrastructure/cognito/login_rate_limiter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tolvia::infrastructure::cognito {
namespace {

// A clock the test moves by hand.
struct ManualClock {
  base::Time now = base::FromUnixSeconds(1'700'000'000);
  LoginRateLimiter::NowFunc Func() {
    // The function keeps a pointer to this clock, so the clock must outlive the limiter; the tests
    // declare it first for that reason.
    return [this] { return now; };
  }
};

TEST(CognitoLoginRateLimiterTest, FiveAttemptsInTheWindowThenRefused) {
  ManualClock clock;
  LoginRateLimiter limiter(5, std::chrono::minutes(15), clock.Func());
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(limiter.Allow("ana@example.com")) << "attempt " << i + 1;
    clock.now += std::chrono::minutes(1);
  }
  // The sixth attempt comes at minute 5, with those of minutes 0 to 4 all inside the window.
  EXPECT_FALSE(limiter.Allow("ana@example.com"));
  EXPECT_TRUE(limiter.Allow("bea@example.com")) << "other names keep their own count";
}

TEST(CognitoLoginRateLimiterTest, NamesDifferingInCaseOrSpacesShareOneCount) {
  ManualClock clock;
  LoginRateLimiter limiter(5, std::chrono::minutes(15), clock.Func());
  const std::vector<std::string> spellings = {"ana@example.com", "ANA@example.com", " Ana@Example.com",
                                              "ana@EXAMPLE.COM\t", "aNa@example.com"};
  // The clock stands still, so five spellings use up the limit of five only if they fold to one
  // name.
  for (const std::string& name : spellings) EXPECT_TRUE(limiter.Allow(name)) << name;
  EXPECT_FALSE(limiter.Allow("Ana@Example.Com"));
  limiter.Reset("  ANA@EXAMPLE.COM ");
  EXPECT_TRUE(limiter.Allow("ana@example.com")) << "Reset folds the name the same way";
}

TEST(CognitoLoginRateLimiterTest, WindowSlidesFromTheOldestKeptAttempt) {
  ManualClock clock;
  LoginRateLimiter limiter(5, std::chrono::minutes(15), clock.Func());
  const base::Time start = clock.now;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(limiter.Allow("u"));
    clock.now += std::chrono::minutes(2);  // attempts at 0, 2, 4, 6, 8 minutes
  }
  clock.now = start + std::chrono::minutes(15) - std::chrono::seconds(1);
  EXPECT_FALSE(limiter.Allow("u")) << "the first attempt still counts";
  clock.now = start + std::chrono::minutes(15);
  EXPECT_TRUE(limiter.Allow("u")) << "an attempt exactly at the cutoff no longer counts";
  EXPECT_FALSE(limiter.Allow("u")) << "the one just admitted was recorded";
  // The cutoff is now minute 2, so that attempt drops out and 4, 6, 8 and 15 remain: four of five,
  // which leaves room for one.
  clock.now = start + std::chrono::minutes(17);
  EXPECT_TRUE(limiter.Allow("u"));
}

TEST(CognitoLoginRateLimiterTest, RefusedAttemptsAreNotRecorded) {
  ManualClock clock;
  LoginRateLimiter limiter(2, std::chrono::minutes(10), clock.Func());
  const base::Time start = clock.now;
  ASSERT_TRUE(limiter.Allow("u"));
  ASSERT_TRUE(limiter.Allow("u"));
  for (int i = 0; i < 9; ++i) {
    clock.now += std::chrono::minutes(1);
    EXPECT_FALSE(limiter.Allow("u"));
  }
  // The cutoff is the start time, so both admitted attempts have expired. Had the refusals been
  // recorded, those of minutes 1 to 9 would still fill the limit of two.
  clock.now = start + std::chrono::minutes(10);
  EXPECT_TRUE(limiter.Allow("u")) << "refusals at minutes 1..9 did not extend the lockout";
}

TEST(CognitoLoginRateLimiterTest, ConcurrentAttemptsAreCountedOneAfterTheOther) {
  LoginRateLimiter limiter(5, std::chrono::minutes(15));
  std::atomic<int> admitted{0};
  {
    // The threads join when this scope closes, so `admitted` is final when it is read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 25; ++i) {
          if (limiter.Allow("shared@example.com")) admitted++;
        }
      });
    }
  }
  // Out of 8 x 25 = 200 calls exactly five may pass. If checking and recording were not one locked
  // step, two threads could both see four attempts and both be admitted.
  EXPECT_EQ(admitted.load(), 5);
}

TEST(CognitoLoginRateLimiterTest, BuiltLimiterHasTheSystemLimits) {
  auto limiter = NewLoginRateLimiter();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(limiter->Allow("x"));
  EXPECT_FALSE(limiter->Allow("x"));
}

}  // namespace
}  // namespace tolvia::infrastructure::cognito
