#pragma once
// The bridge server's workers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvia::shell {

// A fixed set of workers where the one that went idle last takes the next
// task. A FIFO pool hands calls that come one after another to every worker in
// turn, and each worker's allocator heap then keeps some pages of the calls it
// answered; taking the last idle one keeps a quiet server's calls on one or
// two threads, so that only as many heaps as calls ran at once hold anything.
// Tasks that find no idle worker wait in arrival order. Shutdown lets the
// workers finish every queued task, then joins them.
class LastIdleFirstPool {
 public:
  explicit LastIdleFirstPool(std::size_t n) {
    slots_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) slots_.push_back(std::make_unique<Slot>());
    threads_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) threads_.emplace_back([this, slot = slots_[i].get()] { Work(*slot); });
  }
  LastIdleFirstPool(const LastIdleFirstPool&) = delete;
  LastIdleFirstPool& operator=(const LastIdleFirstPool&) = delete;
  ~LastIdleFirstPool() { shutdown(); }

  void enqueue(std::function<void()> fn) {
    std::unique_lock lock(mu_);
    if (!idle_.empty()) {
      Slot* slot = idle_.back();
      idle_.pop_back();
      slot->task = std::move(fn);
      lock.unlock();
      slot->cv.notify_one();
      return;
    }
    queue_.push_back(std::move(fn));
  }

  // Workers waiting for a task.
  std::size_t idle() {
    std::lock_guard lock(mu_);
    return idle_.size();
  }

  void shutdown() {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    for (auto& slot : slots_) slot->cv.notify_one();
    for (auto& t : threads_) t.join();
  }

 private:
  struct Slot {
    std::condition_variable cv;
    std::function<void()> task;
  };

  void Work(Slot& slot) {
    std::unique_lock lock(mu_);
    for (;;) {
      if (!slot.task && !queue_.empty()) {
        slot.task = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!slot.task) {
        if (stopping_) return;
        idle_.push_back(&slot);
        slot.cv.wait(lock, [&] { return slot.task || stopping_; });
        if (!slot.task) {
          std::erase(idle_, &slot);
          continue;  // stopping: queued tasks are still taken first
        }
      }
      std::function<void()> task = std::move(slot.task);
      slot.task = nullptr;
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
  }

  std::mutex mu_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Slot*> idle_;  // the last one went idle last
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
};

}  // namespace tolvia::shell
