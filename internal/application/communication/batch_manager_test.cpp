#include "internal/application/communication/batch_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tolvia::application::communication {
namespace {

using namespace std::chrono_literals;

// The administrator of community `tenant` unless another staff member is named.
ports::JobOwner Owner(const std::string& tenant, const std::string& staff = "admin@example.com") {
  return {tenant, staff, {}};
}

// A batch answers to the staff member and community that started it: anyone
// else's abort, progress and completion read as for an unknown batch.
TEST(BatchManagerTest, AnswersOnlyTheStaffMemberAndCommunityThatStartedIt) {
  struct Case {
    const char* name;
    ports::JobOwner caller;
    bool answered;
  };
  const Case cases[] = {
      {"the starter", Owner("t1"), true},
      {"another staff member of the community", Owner("t1", "tesorera@example.com"), false},
      {"the same person in another community", Owner("t2"), false},
      {"nobody", Owner("", ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchManager m;
    int cancelled = 0;
    m.Register("B1", Owner("t1"), [&] { ++cancelled; });
    m.IncrementSent("B1");
    m.IncrementFailed("B1");
    EXPECT_EQ(m.Stats(c.caller, "B1"), c.answered ? std::make_pair(1, 1) : std::make_pair(0, 0));
    EXPECT_EQ(m.Abort(c.caller, "B1"), c.answered);
    EXPECT_EQ(cancelled, c.answered ? 1 : 0);
    m.MarkCompleted("B1");
    EXPECT_EQ(m.IsCompleted(c.caller, "B1"), c.answered);
  }
  // An id only marked completed (a batch winding down after the stop hook) is nobody's.
  BatchManager m;
  m.MarkCompleted("B2");
  EXPECT_FALSE(m.IsCompleted(Owner("", ""), "B2"));
  EXPECT_FALSE(m.Abort(Owner("", ""), "B2"));
}

TEST(BatchManagerTest, UnknownIdsAnswerNothingAndAbortIgnoresThem) {
  BatchManager m;
  EXPECT_EQ(m.Stats("nope"), std::make_pair(0, 0));
  EXPECT_FALSE(m.IsCompleted("nope"));
  EXPECT_FALSE(m.Abort(Owner("t1"), "nope"));
  m.IncrementSent("nope");
  m.Remove("nope");
  m.Shutdown();
  EXPECT_EQ(m.Stats("nope"), std::make_pair(0, 0));
}

TEST(BatchManagerTest, CountsCompletesAndStaysInItsCommunity) {
  BatchManager m;
  int cancelled = 0;
  m.Register("B1", Owner("t1"), [&] { ++cancelled; });
  m.IncrementSent("B1");
  m.IncrementSent("B1");
  m.IncrementFailed("B1");
  EXPECT_EQ(m.Stats("B1"), std::make_pair(2, 1));
  EXPECT_EQ(m.Stats(Owner("t1"), "B1"), std::make_pair(2, 1));
  // Another community's caller learns nothing of the batch and cannot stop it.
  EXPECT_EQ(m.Stats(Owner("t2"), "B1"), std::make_pair(0, 0));
  EXPECT_FALSE(m.Abort(Owner("t2"), "B1"));
  EXPECT_EQ(cancelled, 0);
  m.MarkCompleted("B1");
  EXPECT_TRUE(m.IsCompleted(Owner("t1"), "B1"));
  EXPECT_FALSE(m.IsCompleted(Owner("t2"), "B1"));
  EXPECT_TRUE(m.Abort(Owner("t1"), "B1"));
  EXPECT_EQ(cancelled, 1);
}

TEST(BatchManagerTest, RemovedBatchesLingerThenAreForgotten) {
  BatchManager m(2s);  // long enough to be seen before it is forgotten, however busy the machine
  int cancelled = 0;
  m.Register("B1", Owner("t1"), [&] { ++cancelled; });
  m.IncrementSent("B1");
  m.MarkCompleted("B1");
  m.Remove("B1");
  EXPECT_FALSE(m.Abort(Owner("t1"), "B1")) << "the cancel function is gone at once";
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(m.Stats(Owner("t1"), "B1"), std::make_pair(1, 0));
  EXPECT_TRUE(m.IsCompleted(Owner("t1"), "B1"));
  for (int i = 0; i < 3000 && m.IsCompleted("B1"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(m.Stats("B1"), std::make_pair(0, 0));
  EXPECT_FALSE(m.IsCompleted("B1"));
}

TEST(BatchManagerTest, ShutdownCancelsEveryBatchAndForgetsThem) {
  BatchManager m;
  std::atomic<int> cancelled{0};
  m.Register("B1", Owner("t1"), [&] { ++cancelled; });
  m.Register("B2", Owner("t2"), [&] { ++cancelled; });
  m.IncrementSent("B1");
  m.Shutdown();
  EXPECT_EQ(cancelled.load(), 2);
  EXPECT_EQ(m.Stats("B1"), std::make_pair(0, 0));
  m.IncrementSent("B1");  // a batch winding down counts nowhere
  EXPECT_EQ(m.Stats("B1"), std::make_pair(0, 0));
}

TEST(BatchManagerTest, ConcurrentIncrementsAreAllCounted) {
  BatchManager m;
  m.Register("B1", Owner("t1"), [] {});
  std::vector<std::jthread> threads;
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) m.IncrementSent("B1");
    });
  }
  threads.clear();
  EXPECT_EQ(m.Stats("B1").first, 10000);
}

}  // namespace
}  // namespace tolvia::application::communication
