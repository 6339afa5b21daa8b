/*
 * Tracks batches by id: who owns each, how to cancel it, its counters and whether it has finished.
 * A batch is registered, counted while it runs, then removed, after which its entry stays readable
 * for the linger time until a timer thread erases it. mu_ guards the batch map and timer_mu_ the
 * queue of entries to forget; the two are never held together. Overloads that take a caller answer
 * for a batch it may not see as for an unknown one.
 */
#include "internal/application/communication/batch_manager.hpp"

#include <vector>

namespace tolvia::application::communication {

BatchManager::BatchManager(std::chrono::steady_clock::duration linger)
    : linger_(linger), timer_([this](std::stop_token stop) { ForgetLoop(std::move(stop)); }) {}

BatchManager::~BatchManager() {
  // The stop request ends the loop even if entries are still waiting out their linger time.
  timer_.request_stop();
  timer_cv_.notify_all();
}

void BatchManager::Register(const std::string& batch_id, const ports::JobOwner& owner, base::CancelFunc cancel) {
  std::unique_lock lock(mu_);
  Entry& e = batches_[batch_id];
  e.owner = owner;
  e.cancel = std::move(cancel);
  // Registering an id again gives it fresh counters; holders of the old ones keep counting into
  // the old object.
  e.stats = std::make_shared<BatchStats>();
  e.completed = false;
  // A new number makes a pending forget stale. Registered as 1, removed, then registered as 2: the
  // queued pair still says 1, so the loop leaves the new batch alone.
  e.generation = ++next_generation_;
}

bool BatchManager::Abort(const ports::JobOwner& caller, const std::string& batch_id) {
  base::CancelFunc cancel;
  {
    std::shared_lock lock(mu_);
    auto it = batches_.find(batch_id);
    if (it == batches_.end() || !it->second.stats || !it->second.owner.Admits(caller) || !it->second.cancel) return false;
    cancel = it->second.cancel;
  }
  // Called on a copy and outside the lock, so a slow cancel holds up no other call and a Remove in
  // between cannot empty it.
  cancel();
  return true;
}

void BatchManager::Remove(const std::string& batch_id) {
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(mu_);
    auto it = batches_.find(batch_id);
    if (it == batches_.end()) return;
    // Emptying the cancel makes later aborts return false and marks the entry as one the loop may
    // erase.
    it->second.cancel = nullptr;
    generation = it->second.generation;
  }
  {
    std::lock_guard lock(timer_mu_);
    forgets_.emplace(std::chrono::steady_clock::now() + linger_, std::make_pair(batch_id, generation));
  }
  timer_cv_.notify_all();
}

std::shared_ptr<BatchStats> BatchManager::StatsOf(const std::string& batch_id) const {
  std::shared_lock lock(mu_);
  auto it = batches_.find(batch_id);
  // The shared pointer keeps the counters alive for the caller even if the entry is erased
  // meanwhile.
  return it == batches_.end() ? nullptr : it->second.stats;
}

void BatchManager::IncrementSent(const std::string& batch_id) {
  if (auto s = StatsOf(batch_id)) s->Sent.fetch_add(1);
}

void BatchManager::IncrementFailed(const std::string& batch_id) {
  if (auto s = StatsOf(batch_id)) s->Failed.fetch_add(1);
}

void BatchManager::IncrementUnconfirmed(const std::string& batch_id) {
  if (auto s = StatsOf(batch_id)) s->Unconfirmed.fetch_add(1);
}

int BatchManager::Unconfirmed(const std::string& batch_id) const {
  auto s = StatsOf(batch_id);
  return s ? s->Unconfirmed.load() : 0;
}

int BatchManager::Unconfirmed(const ports::JobOwner& caller, const std::string& batch_id) const {
  std::shared_ptr<BatchStats> s;
  {
    std::shared_lock lock(mu_);
    auto it = batches_.find(batch_id);
    if (it == batches_.end() || !it->second.stats || !it->second.owner.Admits(caller)) return 0;
    s = it->second.stats;
  }
  return s ? s->Unconfirmed.load() : 0;
}

std::pair<int, int> BatchManager::Stats(const std::string& batch_id) const {
  auto s = StatsOf(batch_id);
  if (!s) return {0, 0};
  return {s->Sent.load(), s->Failed.load()};
}

std::pair<int, int> BatchManager::Stats(const ports::JobOwner& caller, const std::string& batch_id) const {
  std::shared_ptr<BatchStats> s;
  {
    std::shared_lock lock(mu_);
    auto it = batches_.find(batch_id);
    if (it == batches_.end() || !it->second.stats || !it->second.owner.Admits(caller)) return {0, 0};
    s = it->second.stats;
  }
  if (!s) return {0, 0};
  return {s->Sent.load(), s->Failed.load()};
}

void BatchManager::MarkCompleted(const std::string& batch_id) {
  std::unique_lock lock(mu_);
  Entry& e = batches_[batch_id];
  // Zero means the entry was just created here for an id never registered. It has no stats, so the
  // overload with a caller still reports it as not completed.
  if (e.generation == 0) e.generation = ++next_generation_;
  e.completed = true;
}

bool BatchManager::IsCompleted(const std::string& batch_id) const {
  std::shared_lock lock(mu_);
  auto it = batches_.find(batch_id);
  return it != batches_.end() && it->second.completed;
}

bool BatchManager::IsCompleted(const ports::JobOwner& caller, const std::string& batch_id) const {
  std::shared_lock lock(mu_);
  auto it = batches_.find(batch_id);
  return it != batches_.end() && it->second.stats && it->second.owner.Admits(caller) && it->second.completed;
}

void BatchManager::Shutdown() {
  // A cancel function only marks its batch's context as ended; it never calls
  // back into the manager, so calling it under the lock is safe.
  std::unique_lock lock(mu_);
  for (auto& [id, e] : batches_) {
    if (e.cancel) e.cancel();
  }
  // Forgets still queued find no matching entry afterwards and do nothing.
  batches_.clear();
}

void BatchManager::ForgetLoop(std::stop_token stop) {
  std::unique_lock lock(timer_mu_);
  while (!stop.stop_requested()) {
    if (forgets_.empty()) {
      timer_cv_.wait(lock, stop, [&] { return !forgets_.empty(); });
      continue;
    }
    auto due = forgets_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      // Wakes early when a sooner deadline is queued, then looks at the queue again.
      timer_cv_.wait_until(lock, stop, due, [&] { return forgets_.empty() || forgets_.begin()->first < due; });
      continue;
    }
    auto [id, generation] = forgets_.begin()->second;
    forgets_.erase(forgets_.begin());
    lock.unlock();
    {
      std::unique_lock map_lock(mu_);
      auto it = batches_.find(id);
      if (it != batches_.end() && it->second.generation == generation && !it->second.cancel) batches_.erase(it);
    }
    lock.lock();
  }
}

std::shared_ptr<BatchManager> NewBatchManager() { return std::make_shared<BatchManager>(); }

}  // namespace tolvia::application::communication
