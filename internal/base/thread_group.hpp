#pragma once
// Background threads owned by one object, and the guard every thread body runs
// under. A thread started with ThreadGroup::Go is joined by Wait (and by the
// destructor), so none outlives its owner; whatever a body throws is caught at
// its top and logged, never left to end the process.

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tolvia::base {

// Runs `work` and catches every exception. Answers the fault's text (`unknown`
// for one that is not a std::exception), or nullopt when `work` returned.
std::optional<std::string> CatchAll(const std::function<void()>& work, std::string_view unknown = "unknown");

// CatchAll that logs a fault at error level: `message` with "panic" = its text.
void RunGuarded(std::string_view message, const std::function<void()>& work);

class ThreadGroup {
 public:
  // `fault_message` is what a body's fault is logged as.
  explicit ThreadGroup(std::string fault_message = "background task failed");
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs `work` on a thread of its own, under RunGuarded. What `work` captured
  // is released before its thread counts as finished.
  void Go(std::function<void()> work);
  // Joins every thread of the group, including those started while waiting.
  // Never called from a thread of the same group.
  void Wait();

 private:
  struct Worker {
    std::jthread thread;
    std::atomic<bool> done{false};
  };
  // Joins and forgets the threads whose body has ended (under mu_).
  void ReapFinishedLocked();

  const std::string fault_message_;
  std::mutex mu_;
  std::list<Worker> workers_;
};

}  // namespace tolvia::base
