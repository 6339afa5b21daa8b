#include "internal/base/memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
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

// Resident KiB read from this test's own executable file (its mappings' pages
// that are not private copies: those are written memory, which stays).
long ExecutableFileResidentKiB() {
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  std::ifstream smaps("/proc/self/smaps");
  long kib = 0;
  bool ours = false;
  for (std::string line; std::getline(smaps, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      ours = line.size() >= exe.size() && line.compare(line.size() - exe.size(), exe.size(), exe) == 0;
    } else if (ours && line.rfind("Rss:", 0) == 0) {
      kib += std::stol(line.substr(4));
    } else if (ours && line.rfind("Anonymous:", 0) == 0) {
      kib -= std::stol(line.substr(10));
    }
  }
  return kib;
}

TEST(ProgramFilePages, TheExecutablesReadPagesLeaveResidentMemoryAndComeBackWhenRun) {
  const long before = ExecutableFileResidentKiB();
  ASSERT_GT(before, 0);
  const std::size_t released = ReleaseProgramFilePages();
  if (released == 0) GTEST_SKIP() << "this kernel does not page out on request";
  const long after = ExecutableFileResidentKiB();
  EXPECT_LT(after, before - 1024) << before << " KiB before, " << after << " KiB after";
  // The code still runs: what it needs is read back.
  EXPECT_GT(ExecutableFileResidentKiB(), 0);
}

}  // namespace
}  // namespace tolvia::base
