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

}  // namespace tolvia::application::payment
