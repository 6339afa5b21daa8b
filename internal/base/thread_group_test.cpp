/*
 * Exercises thread joining, the release of captures and the handling of faults with real threads.
 * The tests read their counters and logs after Wait or the destructor has joined the threads, so
 * they need no sleeps.
 */
#include "internal/base/thread_group.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>

#include "internal/base/log.hpp"

namespace tolvia::base {
namespace {

TEST(ThreadGroup, WaitJoinsEveryThreadIncludingThoseStartedMeanwhile) {
  ThreadGroup group;
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    group.Go([&group, &done, gate] {
      // The gate holds the four bodies back until the opener runs, which lets Wait begin while
      // they still have threads to start. Each body counts once and starts one more that counts
      // once, hence 8.
      gate.wait();
      group.Go([&done] { done.fetch_add(1); });
      done.fetch_add(1);
    });
  }
  std::thread opener([&] { go.set_value(); });
  group.Wait();
  EXPECT_EQ(done.load(), 8);
  opener.join();
}

TEST(ThreadGroup, ReleasesWhatTheBodyCapturedBeforeWaitReturns) {
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  ThreadGroup group;
  group.Go([held = std::move(held)] { (void)*held; });
  // The lambda is the sole owner after the move, and the group is still alive at the check, so the
  // release must come from the end of the body and not from the group's destruction.
  group.Wait();
  EXPECT_TRUE(watch.expired());
}

TEST(ThreadGroup, AFaultIsLoggedAndTheOtherThreadsRunOn) {
  log::ScopedCapture capture;
  std::atomic<int> done{0};
  {
    ThreadGroup group("report task failed");
    group.Go([] { throw std::runtime_error("disk full"); });
    group.Go([] { throw 42; });
    group.Go([&done] { done.fetch_add(1); });
  }  // the destructor joins
  EXPECT_EQ(done.load(), 1);
  auto logged = capture.sink().Find("report task failed");
  ASSERT_EQ(logged.size(), 2u);
  // The two faulting threads may log in either order, so the texts are compared as a multiset.
  std::multiset<std::string> panics{logged[0].Get("panic"), logged[1].Get("panic")};
  EXPECT_EQ(panics, (std::multiset<std::string>{"disk full", "unknown"}));
  EXPECT_EQ(logged[0].level, log::Level::kError);
}

TEST(CatchAll, AnswersTheFaultTextOrNothing) {
  EXPECT_EQ(CatchAll([] {}), std::nullopt);
  EXPECT_EQ(CatchAll([] { throw std::logic_error("bad state"); }), "bad state");
  EXPECT_EQ(CatchAll([] { throw 1; }, "unknown fault"), "unknown fault");
}

}  // namespace
}  // namespace tolvia::base
