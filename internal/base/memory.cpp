#include "internal/base/memory.hpp"

#include <condition_variable>
#include <mutex>

namespace tolvia::base {
namespace {

AllocatorUpkeep upkeep_hooks;

struct UpkeepLoop {
  std::mutex mu;
  std::condition_variable cv;
  bool asked = false;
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

}  // namespace tolvia::base
