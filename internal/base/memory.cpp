/*
 * Hands memory-return requests to two optional hooks, and pages out read-only file mappings found
 * in /proc/self/maps. The hooks are stored without a lock, hence the need to set them before other
 * threads start. An ask only raises a flag under the loop's mutex; the thread inside
 * RunMemoryUpkeep wakes, clears it and does the work.
 */
#include "internal/base/memory.hpp"

#include <sys/mman.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace tolvia::base {
namespace {

AllocatorUpkeep upkeep_hooks;

struct UpkeepLoop {
  std::mutex mu;
  std::condition_variable cv;
  bool asked = false;
  // Nothing sets this back to false, so after the first stop a later RunMemoryUpkeep returns at
  // once.
  bool stopped = false;
};

UpkeepLoop& Loop() {
  static UpkeepLoop* loop = new UpkeepLoop();  // left to the end of the process
  return *loop;
}

}  // namespace

void SetAllocatorUpkeep(AllocatorUpkeep upkeep) { upkeep_hooks = upkeep; }

void ReturnThreadMemory() {
  if (upkeep_hooks.this_thread) upkeep_hooks.this_thread();
}

void ReturnEndedThreadsMemory() {
  if (upkeep_hooks.ended_threads) upkeep_hooks.ended_threads();
}

void AskForMemoryUpkeep() {
  UpkeepLoop& loop = Loop();
  {
    std::lock_guard lock(loop.mu);
    loop.asked = true;
  }
  loop.cv.notify_one();
}

void RunMemoryUpkeep() {
  UpkeepLoop& loop = Loop();
  std::unique_lock lock(loop.mu);
  for (;;) {
    loop.cv.wait(lock, [&] { return loop.asked || loop.stopped; });
    if (loop.stopped) return;
    // Cleared before the hook runs, so an ask that arrives while the mutex is free raises it again
    // and brings another run.
    loop.asked = false;
    lock.unlock();
    ReturnEndedThreadsMemory();
    lock.lock();
  }
}

void StopMemoryUpkeep() {
  UpkeepLoop& loop = Loop();
  {
    std::lock_guard lock(loop.mu);
    loop.stopped = true;
  }
  loop.cv.notify_all();
}

std::size_t ReleaseMappedFilePages(const std::string& path) {
  if (path.empty()) return 0;
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return 0;
  std::size_t released = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    int path_at = 0;
    // Skipped fields and %n do not count towards sscanf's result, so a path_at still at 0 is what
    // shows a line that ended early.
    if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &path_at) < 3 || path_at <= 0) continue;
    std::string mapped(line + path_at);
    while (!mapped.empty() && (mapped.back() == '\n' || mapped.back() == ' ')) mapped.pop_back();
    if (mapped != path || perms[1] == 'w') continue;  // only the file's own read-only pages
    if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0) released += end - start;
  }
  std::fclose(maps);
  return released;
}

std::size_t ReleaseProgramFilePages() {
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  return ec ? 0 : ReleaseMappedFilePages(exe);
}

}  // namespace tolvia::base
