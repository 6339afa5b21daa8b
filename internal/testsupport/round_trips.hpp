#pragma once
// Requests in the order they wait on each other. Each request that reaches a
// service is recorded with the span from its arrival to its answer; two
// requests are in sequence when the second arrived after the first was
// answered. Chain() is the longest such sequence: the round trips a road
// costs at any distance from the service, whatever it runs at the same time.
// Held long enough (AnswerLosingProxy::HoldEach), requests that a road sends
// together overlap.
//
// Holding alone leaves the figure to the machine's speed when the requests'
// spans differ: a request that waited on a slow one (the paging proxy's own
// reads, a loaded service) arrives after an unrelated quick one was answered,
// and the two count as one after the other. AnswerInRounds takes that out:
// the recording proxies then pass answers on in rounds, each request's answer
// held until every request in flight has its answer too, so that what a road
// sends after an answer is always a round later and what it sends together
// always in the same round, however long each took.
//
//   auto trips = std::make_shared<RoundTrips>();
//   proxy.RecordInto(trips); proxy.HoldEach(std::chrono::milliseconds(100));
//   ... the road ...
//   EXPECT_LE(trips->Chain(), 5) << trips->Describe();

#include <algorithm>
#include <chrono>
#include <condition_variable>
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
  // From now on the recording proxies answer in rounds (see above).
  void AnswerInRounds() {
    std::lock_guard lock(round_mu_);
    rounds_ = true;
  }
  bool InRounds() const {
    std::lock_guard lock(round_mu_);
    return rounds_;
  }
  // In rounds, a request has arrived at a proxy.
  void Arrive() {
    std::lock_guard lock(round_mu_);
    ++in_flight_;
  }
  // In rounds, a request's answer is ready: waits until every request in
  // flight has its answer (or was given up), then lets them all go on.
  void Ready() {
    std::unique_lock lock(round_mu_);
    const unsigned long long seen = releases_;
    if (Leave()) return;
    round_cv_.wait(lock, [&] { return releases_ != seen; });
  }
  // In rounds, a request that gets no answer leaves its round.
  void GiveUp() {
    std::lock_guard lock(round_mu_);
    Leave();
  }

  // The longest run of requests each arriving after the one before was answered.
  int Chain() const { return static_cast<int>(LongestChain().size()); }
  // The same with the requests of `operation` left out: equal to Chain() when
  // none of them is what the others wait on.
  int ChainWithout(const std::string& operation) const {
    return static_cast<int>(LongestChain(&operation).size());
  }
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
  std::vector<Trip> LongestChain(const std::string* left_out = nullptr) const {
    std::vector<Trip> trips = Trips();
    if (left_out) std::erase_if(trips, [&](const Trip& t) { return t.operation == *left_out; });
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

  // Caller holds round_mu_: one request fewer in flight; the last one ends the
  // round and wakes the others (true).
  bool Leave() {
    if (--in_flight_ > 0) return false;
    ++releases_;
    round_cv_.notify_all();
    return true;
  }

  mutable std::mutex mu_;
  std::vector<Trip> trips_;
  mutable std::mutex round_mu_;
  std::condition_variable round_cv_;
  bool rounds_ = false;
  int in_flight_ = 0;
  unsigned long long releases_ = 0;
};

}  // namespace tolvia::testsupport
