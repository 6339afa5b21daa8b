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

// The process's kept threads. Every job handed in finds a thread: one that runs
// no job, or a new one, so that work handed in from kept threads never waits for
// a thread that waits for it. A thread counts as free from the moment its job has
// ended, before the job's caller learns of it, so that a caller's next run finds
// the threads of its last one.
class KeptThreads {
 public:
  // Runs `work` on a thread and then counts it done in `pending`. False when
  // no thread is free and none can be started.
  bool Hand(const std::function<void()>& work, Pending& pending) {
    std::unique_lock lock(mu_);
    jobs_.push_back(Job{&work, &pending});
    if (jobs_.size() <= threads_ - busy_) {
      wake_.notify_one();
      return true;
    }
    try {
      std::thread([this] { Serve(); }).detach();
    } catch (const std::system_error&) {
      jobs_.pop_back();
      return false;
    }
    ++threads_;
    return true;
  }

 private:
  struct Job {
    const std::function<void()>* work;
    Pending* pending;
  };

  void Serve() {
    std::unique_lock lock(mu_);
    for (;;) {
      while (!jobs_.empty()) {
        const Job job = jobs_.front();
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        RunGuarded(kFault, *job.work);
        lock.lock();
        --busy_;
        lock.unlock();
        job.pending->Done();
        lock.lock();
      }
      if (threads_ - busy_ > kKeptIdleThreads) {
        --threads_;
        return;
      }
      wake_.wait(lock, [this] { return !jobs_.empty(); });
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::size_t threads_ = 0;  // started and not ended
  std::size_t busy_ = 0;     // running a job
};

// Never destroyed: idle kept threads wait on it until the process ends.
KeptThreads& Kept() {
  static auto* kept = new KeptThreads;
  return *kept;
}

void RunHanded(std::size_t count, const std::function<void()>& first,
               const std::function<const std::function<void()>&(std::size_t)>& other) {
  Pending pending;
  for (std::size_t i = 1; i < count; ++i) {
    pending.Add();
    const std::function<void()>& work = other(i);
    if (!Kept().Hand(work, pending)) {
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
