/*
 * Checks the hooks, the upkeep loop and the paging out of a mapped file. The hooks are
 * process-wide, so the tests that set them count calls in shared atomics and clear the hooks at
 * their end. The paging test maps a file of its own, compares its resident size in
 * /proc/self/smaps before and after the release, then reads the bytes again.
 */
#include "internal/base/memory.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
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
  // Static because the hook is a plain function pointer: a lambda converts to one only without
  // captures, and a static can be used without capturing it.
  static std::atomic<std::thread::id> ran_on{};
  ended_returns = 0;
  SetAllocatorUpkeep({.ended_threads = [] {
    ran_on = std::this_thread::get_id();
    ++ended_returns;
  }});
  std::thread asker([] {
    AskForMemoryUpkeep();
    // Waits up to 5 seconds (500 times 10 ms) for the hook. Stopping straight away could end the
    // loop before it served the ask, since a stop is looked at first.
    for (int i = 0; i < 500 && ended_returns.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    StopMemoryUpkeep();
  });
  // The ask may come before this call starts to wait. The flag keeps it, so the order of the two
  // threads does not matter.
  RunMemoryUpkeep();  // returns once stopped
  asker.join();
  EXPECT_GE(ended_returns.load(), 1);
  EXPECT_EQ(ran_on.load(), std::this_thread::get_id());
  SetAllocatorUpkeep({});
}

// Resident KiB of the mappings of the file at `path`.
long MappedResidentKiB(const std::string& path) {
  std::ifstream smaps("/proc/self/smaps");
  long kib = 0;
  bool ours = false;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's header has its dash before the first space, as in "7f00-7f10 r--p". Field lines
    // such as "AnonHugePages:" also start with a hex letter but have no such dash.
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      ours = line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
    } else if (ours && line.rfind("Rss:", 0) == 0) {
      kib += std::stol(line.substr(4));
    }
  }
  return kib;
}

TEST(ProgramFilePages, AFilesReadPagesLeaveResidentMemoryAndAreReadBackWhenUsed) {
  // A file of this test's own (the executable's pages may be shared with
  // other test processes running the same file, which stay).
  const std::string path = (std::filesystem::current_path() /
                            ("tolvia-pages-" + std::to_string(::getpid()))).string();
  constexpr std::size_t kBytes = 4u << 20;
  {
    std::ofstream out(path, std::ios::binary);
    const std::string block(kBytes, 'x');
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC) {
    std::filesystem::remove(path);
    GTEST_SKIP() << "the build folder is in memory: its pages cannot be paged out without swap";
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* mapped = ::mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  const auto* bytes = static_cast<const volatile char*>(mapped);
  long sum = 0;
  // One read per 4096 bytes faults the mapping in, and volatile keeps the compiler from dropping
  // the reads.
  for (std::size_t at = 0; at < kBytes; at += 4096) sum += bytes[at];
  const long before = MappedResidentKiB(path);
  // The whole file is 4096 KiB, so this leaves a little slack.
  EXPECT_GE(before, 4000);

  const std::size_t released = ReleaseMappedFilePages(path);
  const long after = MappedResidentKiB(path);
  long again = 0;
  // Must follow the second measurement, as reading brings the pages back into resident memory.
  for (std::size_t at = 0; at < kBytes; at += 4096) again += bytes[at];
  ::munmap(mapped, kBytes);
  // Cleaned up before the checks, so that a skip below leaves no file behind.
  std::filesystem::remove(path);
  if (released == 0) GTEST_SKIP() << "this kernel does not page out on request";
  EXPECT_EQ(released, kBytes);
  EXPECT_LT(after, before / 2) << before << " KiB before, " << after << " KiB after";
  EXPECT_EQ(again, sum);  // read back as they were
  EXPECT_EQ(ReleaseMappedFilePages(path + ".none"), 0u);
}

}  // namespace
}  // namespace tolvia::base
