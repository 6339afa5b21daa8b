#pragma once
// Runs fn(i) for i in [0, n) on at most `limit` threads at a time and waits
// for all of them. Each thread catches what fn throws and logs it under
// `fault_message`; the other indexes go on.

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/thread_group.hpp"

namespace tolvia::application::payment {

inline void ForEachLimited(int n, int limit, const std::function<void(int)>& fn,
                           const std::string& fault_message = "background lookup failed") {
  if (n <= 0) return;
  std::atomic<int> next{0};
  auto worker = [&] {
    for (int i = next++; i < n; i = next++) {
      base::RunGuarded(fault_message, [&] { fn(i); });
    }
  };
  std::vector<std::jthread> threads;
  const int count = std::min(n, std::max(1, limit));
  threads.reserve(count);
  for (int t = 0; t < count; ++t) threads.emplace_back(worker);
}

// Runs every function at the same time (the first on the calling thread, each
// other on a thread of its own) and waits for all of them; a fault is caught
// and logged under `fault_message`.
inline void RunTogether(const std::vector<std::function<void()>>& work,
                        const std::string& fault_message = "background lookup failed") {
  if (work.empty()) return;
  std::vector<std::jthread> threads;
  threads.reserve(work.size() - 1);
  for (std::size_t i = 1; i < work.size(); ++i) {
    threads.emplace_back([&work, i, &fault_message] { base::RunGuarded(fault_message, work[i]); });
  }
  base::RunGuarded(fault_message, work[0]);
}

}  // namespace tolvia::application::payment
