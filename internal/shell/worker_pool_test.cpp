#include "internal/shell/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace tolvia::shell {
namespace {

using namespace std::chrono_literals;

TEST(LastIdleFirstPool, TasksOneAfterAnotherStayOnTheWorkerThatWentIdleLast) {
  LastIdleFirstPool pool(8);
  while (pool.idle() < 8) std::this_thread::sleep_for(1ms);  // every worker started
  std::set<std::thread::id> ran_on;
  for (int i = 0; i < 20; ++i) {
    std::promise<std::thread::id> done;
    auto got = done.get_future();
    pool.enqueue([&done] { done.set_value(std::this_thread::get_id()); });
    ran_on.insert(got.get());
    // The worker is back among the idle ones before the next task comes.
    while (pool.idle() < 8) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(ran_on.size(), 1u);
}

TEST(LastIdleFirstPool, MoreTasksThanWorkersWaitAndAllRunBeforeShutdownReturns) {
  std::atomic<int> running{0}, most{0}, ran{0};
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  {
    LastIdleFirstPool pool(3);
    for (int i = 0; i < 10; ++i) {
      pool.enqueue([&, gate] {
        const int now = ++running;
        for (int seen = most.load(); seen < now && !most.compare_exchange_weak(seen, now);) {
        }
        gate.wait();
        --running;
        ++ran;
      });
    }
    while (running.load() < 3) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(running.load(), 3);  // the other seven wait for a worker
    open.set_value();
    pool.shutdown();  // the queued ones are run, not dropped
    EXPECT_EQ(ran.load(), 10);
  }
  EXPECT_EQ(most.load(), 3);
}

}  // namespace
}  // namespace tolvia::shell
