#pragma once
// The shell's runtime in memory: records every event emitted, every address
// opened and every file dialog asked for (answering it with a set answer), and
// lets a test wait for the events it expects. Events may come from any thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.hpp"
#include "internal/shell/runtime.hpp"

namespace tolvia::testsupport::fake {

class Runtime final : public shell::Runtime {
 public:
  using Event = std::pair<std::string, nlohmann::json>;
  using Events = std::vector<Event>;

  void Emit(const std::string& name, const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mu_);
      events_.emplace_back(name, payload);
    }
    changed_.notify_all();
  }
  void OpenURL(const std::string& url) override {
    std::lock_guard lock(mu_);
    opened_.push_back(url);
  }
  base::Result<std::string> OpenFileDialog(const shell::OpenFileDialogOptions& options) override {
    std::lock_guard lock(mu_);
    dialogs_.push_back(options);
    return dialog_answer_;
  }

  // What the dialog answers from now on (the empty text, a cancel, until set).
  void SetDialogAnswer(base::Result<std::string> answer) {
    std::lock_guard lock(mu_);
    dialog_answer_ = std::move(answer);
  }

  // The events so far, in the order emitted.
  Events All() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // The payloads of the events `name`, in order.
  std::vector<nlohmann::json> Payloads(const std::string& name) const {
    std::lock_guard lock(mu_);
    std::vector<nlohmann::json> out;
    for (const auto& [n, p] : events_) {
      if (n == name) out.push_back(p);
    }
    return out;
  }
  // The payloads of the events `name` whose text field `key` is `value`.
  std::vector<nlohmann::json> Payloads(const std::string& name, const std::string& key,
                                       const std::string& value) const {
    std::lock_guard lock(mu_);
    std::vector<nlohmann::json> out;
    for (const auto& [n, p] : events_) {
      if (n == name && p.is_object() && p.value(key, "") == value) out.push_back(p);
    }
    return out;
  }
  // Forgets the events so far.
  void Clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

  // Waits until `done` holds for the events so far, or `guard` has passed;
  // whether it held.
  bool WaitUntil(const std::function<bool(const Events&)>& done, std::chrono::milliseconds guard) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, guard, [&] { return done(events_); });
  }
  // The first event `name` whose text field `key` is `value`, waiting up to
  // `guard` for it; nothing when none came.
  std::optional<nlohmann::json> WaitFor(const std::string& name, const std::string& key, const std::string& value,
                                        std::chrono::milliseconds guard) {
    std::optional<nlohmann::json> found;
    WaitUntil(
        [&](const Events& events) {
          for (const auto& [n, p] : events) {
            if (n == name && p.is_object() && p.value(key, "") == value) {
              found = p;
              return true;
            }
          }
          return false;
        },
        guard);
    return found;
  }

  // The addresses opened, in order.
  std::vector<std::string> Opened() const {
    std::lock_guard lock(mu_);
    return opened_;
  }
  // The dialogs asked for, in order.
  std::vector<shell::OpenFileDialogOptions> Dialogs() const {
    std::lock_guard lock(mu_);
    return dialogs_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  Events events_;
  std::vector<std::string> opened_;
  std::vector<shell::OpenFileDialogOptions> dialogs_;
  base::Result<std::string> dialog_answer_ = std::string();
};

}  // namespace tolvia::testsupport::fake
