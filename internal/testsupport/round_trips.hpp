#pragma once
// Requests in the order they wait on each other. Each request that reaches a
// service is recorded with the span from its arrival to its answer; two
// requests are in sequence when the second arrived after the first was
// answered. Chain() is the longest such sequence: the round trips a road
// costs at any distance from the service, whatever it runs at the same time.
// Held long enough (AnswerLosingProxy::HoldEach), requests that a road sends
// together overlap, so the figure does not depend on the machine's speed.
//
//   auto trips = std::make_shared<RoundTrips>();
//   proxy.RecordInto(trips); proxy.HoldEach(std::chrono::milliseconds(100));
//   ... the road ...
//   EXPECT_LE(trips->Chain(), 5) << trips->Describe();

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace tolvia::testsupport {

class RoundTrips {
 public:
  using Clock = std::chrono::steady_clock;

  struct Trip {
    std::string operation;
    Clock::time_point arrived;
    Clock::time_point answered;
  };

  void Record(std::string operation, Clock::time_point arrived, Clock::time_point answered) {
    std::lock_guard lock(mu_);
    trips_.push_back({std::move(operation), arrived, answered});
  }
  void Reset() {
    std::lock_guard lock(mu_);
    trips_.clear();
  }
  std::vector<Trip> Trips() const {
    std::lock_guard lock(mu_);
    return trips_;
  }
  int Requests() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(trips_.size());
  }
  int Count(const std::string& operation) const {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::count_if(trips_.begin(), trips_.end(),
                                          [&](const Trip& t) { return t.operation == operation; }));
  }
  // The longest run of requests each arriving after the one before was answered.
  int Chain() const { return static_cast<int>(LongestChain().size()); }
  // That run, as "Query -> GetItem -> ...".
  std::string Describe() const {
    std::string out;
    for (const Trip& t : LongestChain()) {
      if (!out.empty()) out += " -> ";
      out += t.operation;
    }
    return out;
  }

 private:
  std::vector<Trip> LongestChain() const {
    std::vector<Trip> trips = Trips();
    std::sort(trips.begin(), trips.end(), [](const Trip& a, const Trip& b) { return a.arrived < b.arrived; });
    const std::size_t n = trips.size();
    std::vector<int> depth(n, 1);
    std::vector<long> before(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (trips[j].answered <= trips[i].arrived && depth[j] + 1 > depth[i]) {
          depth[i] = depth[j] + 1;
          before[i] = static_cast<long>(j);
        }
      }
    }
    long last = -1;
    for (std::size_t i = 0; i < n; ++i) {
      if (last < 0 || depth[i] > depth[static_cast<std::size_t>(last)]) last = static_cast<long>(i);
    }
    std::vector<Trip> chain;
    for (long i = last; i >= 0; i = before[static_cast<std::size_t>(i)]) chain.push_back(trips[static_cast<std::size_t>(i)]);
    std::reverse(chain.begin(), chain.end());
    return chain;
  }

  mutable std::mutex mu_;
  std::vector<Trip> trips_;
};

}  // namespace tolvia::testsupport
