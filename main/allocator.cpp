// The allocator's settings, made before main. mimalloc keeps the pages a thread
// has freed for that thread's later allocations and gives them back to the system
// only on that thread's own later calls, and the segments of a thread that has
// ended stay committed until another thread takes them over: with the server's
// many request threads, each answering a large screen now and then, and the
// threads a large read starts, every one of them held on to the pages of its last
// answer. Freed pages and the free part of an ended thread's segments are given
// back at once instead. A variable of the same name in the environment still wins
// (for comparing, as bench/serve_memory.py --env does).
//
// The upkeep hooks (base/memory.hpp) are set here too: a request thread gives its
// pages back after a call that left the program holding more, and the main thread
// takes over what ended threads left, which only it may do.

#include <mimalloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "internal/base/memory.hpp"

namespace {

void SetUnlessGiven(mi_option_t option, const char* name, long value) {
  if (std::getenv(name) == nullptr) mi_option_set(option, value);
}

std::size_t CommittedBytes() {
  std::size_t elapsed = 0, user = 0, system = 0, rss = 0, peak_rss = 0, commit = 0, peak_commit = 0, faults = 0;
  mi_process_info(&elapsed, &user, &system, &rss, &peak_rss, &commit, &peak_commit, &faults);
  return commit;
}

// A thread's pages are collected only once the program holds a few MiB more
// than after the last collection: a small call then costs no collection, and
// the pages it gives back are not faulted in again by the next.
void ReturnThreadPages() {
  constexpr std::size_t kSlack = 4u << 20;
  static std::atomic<std::size_t> settled{0};
  const std::size_t committed = CommittedBytes();
  if (committed < settled.load(std::memory_order_relaxed)) settled.store(committed, std::memory_order_relaxed);
  if (committed < settled.load(std::memory_order_relaxed) + kSlack) return;
  mi_collect(true);
  settled.store(CommittedBytes(), std::memory_order_relaxed);
}

const bool kAllocatorSet = [] {
  SetUnlessGiven(mi_option_page_reset, "MIMALLOC_PAGE_RESET", 1);
  if (std::getenv("MIMALLOC_RESET_DELAY") == nullptr) {
    SetUnlessGiven(mi_option_decommit_delay, "MIMALLOC_DECOMMIT_DELAY", 0);
  }
  SetUnlessGiven(mi_option_abandoned_page_decommit, "MIMALLOC_ABANDONED_PAGE_DECOMMIT", 1);
  SetUnlessGiven(mi_option_segment_decommit_delay, "MIMALLOC_SEGMENT_DECOMMIT_DELAY", 0);
  // mi_collect(true) on the main thread also takes over what ended threads
  // left (the allocator does so for no other thread).
  tolvia::base::SetAllocatorUpkeep({.this_thread = ReturnThreadPages, .ended_threads = [] { mi_collect(true); }});
  return true;
}();

}  // namespace
