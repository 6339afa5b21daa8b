#pragma once
// The background threads of a use case: each started with Go on a context that
// derives from the owner's root, so Stop can cancel every one of them (runs and
// their receipt tasks alike) and then waits for them. The destructor stops too:
// no thread outlives its owner. Every exception is caught at the top of the
// thread, after the work's own handler had its chance.

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "internal/base/context.hpp"

namespace tolvia::application::payment {

class BackgroundTasks {
 public:
  BackgroundTasks();
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  // A context derived from `parent` that also ends with Stop. Its cancel
  // function ends it and forgets it (call it when the work is done).
  std::pair<base::Context, base::CancelFunc> Derive(const base::Context& parent);
  // A background context (no deadline) that ends only with Stop.
  base::Context Root() const { return root_; }
  // Root() carrying the signed-in user's token of `from` (the request value
  // "token"), for work that outlives its call (receipts) but still signs its
  // cloud requests: the credentials provider renews keys with that token.
  base::Context Detached(const base::Context& from) const;

  // Runs `work` on a thread of its own; false (and nothing runs) after Stop.
  bool Go(std::function<void()> work);

  // Cancels the root, then waits for every thread started. Idempotent.
  void Stop();

  // Waits until no thread started here is running (the receipts of finished
  // runs included).
  void WaitIdle() const;

  // Threads still running (for tests).
  int Running() const { return running_.load(); }

 private:
  void Reap();

  base::Context root_;
  base::CancelFunc cancel_root_;
  std::mutex mu_;
  bool stopped_ = false;
  struct Entry {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Entry> threads_;
  struct Derived {
    std::mutex mu;
    bool stopped = false;
    std::map<long, base::CancelFunc> cancels;
    long next_id = 0;
  };
  std::shared_ptr<Derived> derived_ = std::make_shared<Derived>();
  std::atomic<int> running_{0};
};

}  // namespace tolvia::application::payment
