// The allocator's settings, made before main. mimalloc keeps the pages a thread
// has freed for that thread's later allocations and gives them back to the system
// only on that thread's own later calls, and the segments of a thread that has
// ended stay committed until another thread takes them over: with the server's
// many request threads, each answering a large screen now and then, and the
// threads a large read starts, every one of them held on to the pages of its last
// answer. Freed pages and the free part of an ended thread's segments are given
// back at once instead. A variable of the same name in the environment still wins
// (for comparing, as bench/serve_memory.py --env does).

#include <mimalloc.h>

#include <cstdlib>

namespace {

void SetUnlessGiven(mi_option_t option, const char* name, long value) {
  if (std::getenv(name) == nullptr) mi_option_set(option, value);
}

const bool kAllocatorSet = [] {
  SetUnlessGiven(mi_option_page_reset, "MIMALLOC_PAGE_RESET", 1);
  if (std::getenv("MIMALLOC_RESET_DELAY") == nullptr) {
    SetUnlessGiven(mi_option_decommit_delay, "MIMALLOC_DECOMMIT_DELAY", 0);
  }
  SetUnlessGiven(mi_option_abandoned_page_decommit, "MIMALLOC_ABANDONED_PAGE_DECOMMIT", 1);
  SetUnlessGiven(mi_option_segment_decommit_delay, "MIMALLOC_SEGMENT_DECOMMIT_DELAY", 0);
  return true;
}();

}  // namespace
