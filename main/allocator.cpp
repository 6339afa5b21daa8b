// The allocator's settings, made before main. mimalloc keeps the pages a thread
// has freed for that thread's next allocations and gives them back to the system
// only later, on that thread's own later calls: with the server's many request
// threads, each answering a large screen now and then, every thread held on to
// the pages of its last answer. Freed pages are given back at once instead.
// A variable of the same name in the environment still wins (for comparing).

#include <mimalloc.h>

#include <cstdlib>

namespace {

void SetUnlessGiven(mi_option_t option, const char* name, long value) {
  if (std::getenv(name) == nullptr) mi_option_set(option, value);
}

const bool kAllocatorSet = [] {
  SetUnlessGiven(mi_option_page_reset, "MIMALLOC_PAGE_RESET", 1);
  if (std::getenv("MIMALLOC_RESET_DELAY") == nullptr) SetUnlessGiven(mi_option_decommit_delay, "MIMALLOC_DECOMMIT_DELAY", 0);
  return true;
}();

}  // namespace
