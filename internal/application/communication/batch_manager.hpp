#pragma once
// BatchManager: the process-wide registry of communication batches. Per batch
// identifier it keeps the cancel function of the running batch, its sent and
// failed counters (atomic, so workers count without the lock), a completed
// flag and who started the batch (staff member and community). The batch
// sending use case registers, counts, completes and removes batches; the
// controller aborts and queries them for their starter only (anyone else's
// batch reads as unknown); the stop hook stops all.
//
// After Remove the cancel function is gone at once, while the counters, the
// flag and the community linger for a while (300 seconds by default) so that
// the interface can still ask for the final figures.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "internal/application/ports/job_owner.hpp"
#include "internal/base/context.hpp"

namespace tolvia::application::communication {

struct BatchStats {
  std::atomic<std::int32_t> Sent{0};
  std::atomic<std::int32_t> Failed{0};
  // The messages handed over whose answer was lost: the queue may or may not
  // hold them, so they are neither sent nor failed.
  std::atomic<std::int32_t> Unconfirmed{0};
};

class BatchManager {
 public:
  static constexpr std::chrono::seconds kDefaultLinger{300};

  explicit BatchManager(std::chrono::steady_clock::duration linger = kDefaultLinger);
  ~BatchManager();
  BatchManager(const BatchManager&) = delete;
  BatchManager& operator=(const BatchManager&) = delete;

  // Stores the cancel function, fresh counters at 0, completed = false and who
  // started the batch (replacing whatever the id had).
  void Register(const std::string& batch_id, const ports::JobOwner& owner, base::CancelFunc cancel);
  // Calls the batch's cancel function (after releasing the lock) when the id is
  // running and `caller` started it; answers whether it was. Unknown ids,
  // finished ones and anyone else's are ignored.
  bool Abort(const ports::JobOwner& caller, const std::string& batch_id);
  // Drops the cancel function now; the counters, flag and community after the linger.
  void Remove(const std::string& batch_id);
  void IncrementSent(const std::string& batch_id);
  void IncrementFailed(const std::string& batch_id);
  // A message handed over whose answer was lost: counted apart, neither as
  // sent nor as failed.
  void IncrementUnconfirmed(const std::string& batch_id);
  // The unconfirmed messages; 0 for an id it does not hold.
  int Unconfirmed(const std::string& batch_id) const;
  // The same, but 0 unless `caller` started the batch.
  int Unconfirmed(const ports::JobOwner& caller, const std::string& batch_id) const;
  // (sent, failed); (0, 0) for an id it does not hold.
  std::pair<int, int> Stats(const std::string& batch_id) const;
  // The same, but (0, 0) unless `caller` started the batch.
  std::pair<int, int> Stats(const ports::JobOwner& caller, const std::string& batch_id) const;
  // Sets completed = true (also for an id that is not registered).
  void MarkCompleted(const std::string& batch_id);
  bool IsCompleted(const std::string& batch_id) const;
  // False unless `caller` started the batch and it is completed.
  bool IsCompleted(const ports::JobOwner& caller, const std::string& batch_id) const;
  // Cancels every registered batch and forgets every id.
  void Shutdown();

 private:
  struct Entry {
    ports::JobOwner owner;                 // nobody's for an id only marked completed
    base::CancelFunc cancel;               // empty once removed
    std::shared_ptr<BatchStats> stats;     // null for an id only marked completed
    bool completed = false;
    std::uint64_t generation = 0;          // which registration a pending forget belongs to
  };

  std::shared_ptr<BatchStats> StatsOf(const std::string& batch_id) const;
  void ForgetLoop(std::stop_token stop);

  mutable std::shared_mutex mu_;
  std::map<std::string, Entry, std::less<>> batches_;
  std::uint64_t next_generation_ = 0;

  // The forget timers: one thread owns them all.
  const std::chrono::steady_clock::duration linger_;
  std::mutex timer_mu_;
  std::condition_variable_any timer_cv_;
  std::multimap<std::chrono::steady_clock::time_point, std::pair<std::string, std::uint64_t>> forgets_;
  std::jthread timer_;
};

std::shared_ptr<BatchManager> NewBatchManager();

}  // namespace tolvia::application::communication
