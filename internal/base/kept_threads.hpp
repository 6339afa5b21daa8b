#pragma once
// Short pieces of work that fan out from one call (a read cut into ranges, loads
// made at the same time) on threads kept for the next call instead of threads
// started and ended per call: a thread that ends leaves its allocator's memory
// behind, and a call that starts dozens of them every time grows the process.

#include <cstddef>
#include <functional>

namespace tolvia::base {

// Runs `work` on `count` threads at once, the caller's own included, and waits
// for them all. The others are taken from the kept ones that are idle, or
// started and then kept (at most kKeptIdleThreads stay idle). `work` must not
// throw; a fault it throws is logged and the other threads go on.
void RunOnKeptThreads(std::size_t count, const std::function<void()>& work);

// Runs every function at the same time (the first on the caller's thread, the
// others on kept threads) and waits for all of them; as above for faults.
void RunAllOnKeptThreads(const std::function<void()>* works, std::size_t count);

inline constexpr std::size_t kKeptIdleThreads = 48;

}  // namespace tolvia::base
