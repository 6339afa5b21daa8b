/*
 * Runs background work on owned threads and ends it on request. Two mutexes split the state: mu_
 * guards the thread list, the one inside derived_ guards the cancel functions handed out by
 * Derive. Go refuses new work once stopped and has Reap join finished threads first, while Stop
 * marks both sides stopped, cancels, then joins.
 */
#include "internal/application/payment/background.hpp"

#include <chrono>

#include "internal/base/thread_group.hpp"

namespace tolvia::application::payment {

BackgroundTasks::BackgroundTasks() {
  auto [root, cancel] = base::WithCancel(base::Background());
  root_ = root;
  cancel_root_ = cancel;
}

BackgroundTasks::~BackgroundTasks() { Stop(); }

base::Context BackgroundTasks::Detached(const base::Context& from) const {
  static constexpr const char* kTokenKey = "token";
  if (const auto* token = from.Value<std::string>(kTokenKey)) return base::WithValue(root_, kTokenKey, *token);
  return root_;
}

std::pair<base::Context, base::CancelFunc> BackgroundTasks::Derive(const base::Context& parent) {
  auto [ctx, cancel] = base::WithCancel(parent);
  std::lock_guard lock(derived_->mu);
  if (derived_->stopped) {
    cancel();
    return {ctx, cancel};
  }
  const long id = derived_->next_id++;
  derived_->cancels.emplace(id, cancel);
  // The release function holds a weak reference, so calling it after the BackgroundTasks is gone
  // still cancels its context and merely skips the erase.
  std::weak_ptr<Derived> weak = derived_;
  base::CancelFunc release = [weak, id, cancel] {
    cancel();
    if (auto d = weak.lock()) {
      std::lock_guard lock(d->mu);
      d->cancels.erase(id);
    }
  };
  return {ctx, release};
}

bool BackgroundTasks::Go(std::function<void()> work) {
  std::lock_guard lock(mu_);
  if (stopped_) return false;
  Reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  ++running_;
  threads_.push_back(Entry{std::jthread([this, done, work = std::move(work)]() mutable {
                             base::RunGuarded("background task failed", work);
                             // Captured objects are destroyed before running_ drops, so they are
                             // already released when WaitIdle returns. The done flag is set last,
                             // so Reap joins only threads with nothing left to do.
                             work = nullptr;
                             --running_;
                             done->store(true);
                           }),
                           done});
  return true;
}

void BackgroundTasks::Reap() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

void BackgroundTasks::WaitIdle() const {
  while (running_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void BackgroundTasks::Stop() {
  std::list<Entry> all;
  std::map<long, base::CancelFunc> derived;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    // Joining happens outside the lock: a running task that calls Go would otherwise wait for mu_
    // while Stop waits for that task.
    all.swap(threads_);
  }
  {
    std::lock_guard lock(derived_->mu);
    derived_->stopped = true;
    derived.swap(derived_->cancels);
  }
  if (cancel_root_) cancel_root_();
  for (auto& [id, cancel] : derived) cancel();
  for (auto& e : all) {
    if (e.thread.joinable()) e.thread.join();
  }
}

}  // namespace tolvia::application::payment
