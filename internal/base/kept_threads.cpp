#include "internal/base/kept_threads.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "internal/base/thread_group.hpp"

namespace tolvia::base {

namespace {

constexpr std::string_view kFault = "kept thread work failed";

// The process's kept threads. Every job handed in finds a thread: an idle one,
// or a new one, so that work handed in from kept threads never waits for a
// thread that waits for it.
class KeptThreads {
 public:
  // Hands `job` to a thread. False when none is idle and none can be started.
  bool Hand(std::function<void()> job) {
    std::unique_lock lock(mu_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() <= idle_) {
      wake_.notify_one();
      return true;
    }
    try {
      std::thread([this] { Serve(); }).detach();
    } catch (const std::system_error&) {
      jobs_.pop_back();
      return false;
    }
    return true;
  }

 private:
  void Serve() {
    std::unique_lock lock(mu_);
    for (;;) {
      while (!jobs_.empty()) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        RunGuarded(kFault, job);
        job = nullptr;  // what it captured goes before the thread counts as idle
        lock.lock();
      }
      if (idle_ >= kKeptIdleThreads) return;
      ++idle_;
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      --idle_;
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;  // threads waiting on wake_
};

// Never destroyed: idle kept threads wait on it until the process ends.
KeptThreads& Kept() {
  static auto* kept = new KeptThreads;
  return *kept;
}

// Counts the handed jobs still running; Wait returns when none is.
class Pending {
 public:
  void Add() {
    std::lock_guard lock(mu_);
    ++running_;
  }
  void Done() {
    std::lock_guard lock(mu_);
    if (--running_ == 0) none_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    none_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable none_;
  std::size_t running_ = 0;
};

void RunHanded(std::size_t count, const std::function<void()>& first,
               const std::function<const std::function<void()>&(std::size_t)>& other) {
  Pending pending;
  for (std::size_t i = 1; i < count; ++i) {
    pending.Add();
    const std::function<void()>& work = other(i);
    if (!Kept().Hand([&pending, &work] {
          RunGuarded(kFault, work);
          pending.Done();
        })) {
      pending.Done();
      RunGuarded(kFault, work);  // no thread to be had: the caller does this share
    }
  }
  RunGuarded(kFault, first);
  pending.Wait();
}

}  // namespace

void RunOnKeptThreads(std::size_t count, const std::function<void()>& work) {
  if (count == 0) return;
  RunHanded(count, work, [&work](std::size_t) -> const std::function<void()>& { return work; });
}

void RunAllOnKeptThreads(const std::function<void()>* works, std::size_t count) {
  if (count == 0) return;
  RunHanded(count, works[0], [works](std::size_t i) -> const std::function<void()>& { return works[i]; });
}

}  // namespace tolvia::base
