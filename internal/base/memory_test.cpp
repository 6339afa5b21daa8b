#include "internal/base/memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tolvia::base {
namespace {

std::atomic<int> thread_returns{0};
std::atomic<int> ended_returns{0};

TEST(AllocatorUpkeep, EachReturnRunsItsOwnHookAndNoneRunsWithoutOne) {
  SetAllocatorUpkeep({});
  ReturnThreadMemory();  // nothing set: nothing happens
  ReturnEndedThreadsMemory();
  SetAllocatorUpkeep({.this_thread = [] { ++thread_returns; }, .ended_threads = [] { ++ended_returns; }});
  ReturnThreadMemory();
  EXPECT_EQ(thread_returns.load(), 1);
  EXPECT_EQ(ended_returns.load(), 0);
  ReturnEndedThreadsMemory();
  EXPECT_EQ(ended_returns.load(), 1);
  SetAllocatorUpkeep({});
}

TEST(AllocatorUpkeep, TheUpkeepLoopRunsOnTheThreadThatRunsItWhenAskedAndEndsWhenStopped) {
  static std::atomic<std::thread::id> ran_on{};
  ended_returns = 0;
  SetAllocatorUpkeep({.ended_threads = [] {
    ran_on = std::this_thread::get_id();
    ++ended_returns;
  }});
  std::thread asker([] {
    AskForMemoryUpkeep();
    for (int i = 0; i < 500 && ended_returns.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    StopMemoryUpkeep();
  });
  RunMemoryUpkeep();  // returns once stopped
  asker.join();
  EXPECT_GE(ended_returns.load(), 1);
  EXPECT_EQ(ran_on.load(), std::this_thread::get_id());
  SetAllocatorUpkeep({});
}

}  // namespace
}  // namespace tolvia::base
