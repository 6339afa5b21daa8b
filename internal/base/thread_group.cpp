/*
 * Each body runs on its own thread, held in a list node next to a flag that tells when the body
 * has ended. Starting a body first joins the nodes already flagged, so a long-lived group does not
 * pile up ended threads. The mutex guards the list, while the flag is atomic because the worker
 * sets it without the lock.
 */
#include "internal/base/thread_group.hpp"

#include <exception>
#include <utility>

#include "internal/base/log.hpp"

namespace tolvia::base {

std::optional<std::string> CatchAll(const std::function<void()>& work, std::string_view unknown) {
  try {
    work();
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string(unknown);
  }
  return std::nullopt;
}

void RunGuarded(std::string_view message, const std::function<void()>& work) {
  if (auto fault = CatchAll(work)) log::Default()->Error(std::string(message), {{"panic", *fault}});
}

ThreadGroup::ThreadGroup(std::string fault_message) : fault_message_(std::move(fault_message)) {}

ThreadGroup::~ThreadGroup() { Wait(); }

void ThreadGroup::Go(std::function<void()> work) {
  std::lock_guard lock(mu_);
  ReapFinishedLocked();
  Worker& worker = workers_.emplace_back();
  // The body keeps a pointer to its node's flag. List nodes keep their address when spliced, so
  // the pointer stays good after Wait moves the node to its own list.
  worker.thread = std::jthread([message = fault_message_, done = &worker.done, work = std::move(work)]() mutable {
    RunGuarded(message, work);
    work = nullptr;
    done->store(true);
  });
}

void ThreadGroup::Wait() {
  for (;;) {
    std::list<Worker> taken;
    {
      // The lock covers just the splice. Joining under it would deadlock with a body that calls
      // Go, and the loop then picks up what such a body added.
      std::lock_guard lock(mu_);
      taken.splice(taken.end(), workers_);
    }
    if (taken.empty()) return;
    for (Worker& w : taken) {
      if (w.thread.joinable()) w.thread.join();
    }
  }
}

void ThreadGroup::ReapFinishedLocked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!it->done.load()) {
      ++it;
      continue;
    }
    if (it->thread.joinable()) it->thread.join();
    it = workers_.erase(it);
  }
}

}  // namespace tolvia::base
