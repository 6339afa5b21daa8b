#include "internal/base/kept_threads.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "internal/base/log.hpp"

namespace tolvia::base {
namespace {

// Waits until `count` threads have arrived: passes only when they run at the same time.
class Gathering {
 public:
  explicit Gathering(int count) : left_(count) {}
  void Arrive() {
    std::unique_lock lock(mu_);
    if (--left_ == 0) all_.notify_all();
    all_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable all_;
  int left_;
};

// The process's threads now, by their kernel ids.
std::set<pid_t> ThreadsAlive() {
  std::set<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    out.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
  }
  return out;
}

TEST(KeptThreads, RunsEveryShareAtOnceAndTheNextRunOnTheSameThreads) {
  std::set<pid_t> before;
  for (int round = 0; round < 2; ++round) {
    Gathering gathering(6);
    std::mutex mu;
    std::set<pid_t> seen;
    RunOnKeptThreads(6, [&] {
      gathering.Arrive();
      std::lock_guard lock(mu);
      seen.insert(::gettid());
    });
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen.contains(::gettid()));
    if (round == 1) {
      for (pid_t id : seen) EXPECT_TRUE(before.contains(id)) << "the second run started thread " << id;
    }
    before = ThreadsAlive();
  }
}

TEST(KeptThreads, WorkHandedInFromKeptThreadsNeverWaitsForThem) {
  // Every share of the outer run hands in a run of its own, all of them at once.
  Gathering gathering(4 * 3);
  std::atomic<int> done{0};
  RunOnKeptThreads(4, [&] {
    RunOnKeptThreads(3, [&] {
      gathering.Arrive();
      done.fetch_add(1);
    });
  });
  EXPECT_EQ(done.load(), 12);
}

TEST(KeptThreads, EachFunctionRunsOnceAndAFaultLeavesTheOthersRunning) {
  log::ScopedCapture capture;
  std::atomic<int> a{0}, c{0};
  const std::function<void()> works[] = {[&] { a.fetch_add(1); }, [] { throw std::runtime_error("lost read"); },
                                         [&] { c.fetch_add(1); }};
  RunAllOnKeptThreads(works, std::size(works));
  EXPECT_EQ(a.load(), 1);
  EXPECT_EQ(c.load(), 1);
  const auto faults = capture.sink().Find("kept thread work failed");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].Get("panic"), "lost read");
}

}  // namespace
}  // namespace tolvia::base
