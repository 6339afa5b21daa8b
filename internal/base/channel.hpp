#pragma once
// A bounded multi-producer, multi-consumer queue with close, in the manner of a
// buffered channel: background tasks put events on it, forwarders drain it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "internal/base/context.hpp"

namespace tolvia::base {

const Error& ErrChannelClosed();  // "send on closed channel"

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Puts the value when there is room; false when full or closed.
  bool TrySend(T value) {
    {
      std::lock_guard lock(mu_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(value));
    }
    not_empty_.notify_one();
    return true;
  }

  // Waits for room; fails with the context's error or ErrChannelClosed.
  Status Send(const Context& ctx, T value) {
    std::unique_lock lock(mu_);
    for (;;) {
      if (closed_) return Fail(ErrChannelClosed());
      if (items_.size() < capacity_) break;
      if (Error e = ctx.Err()) return Fail(e);
      not_full_.wait_for(lock, std::chrono::milliseconds(20));
    }
    items_.push_back(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
    return Ok();
  }

  // Waits for a value; nullopt once the channel is closed and drained.
  std::optional<T> Receive() {
    std::unique_lock lock(mu_);
    not_empty_.wait(lock, [&] { return !items_.empty() || closed_; });
    return PopLocked(lock);
  }

  // Like Receive, but also gives up (nullopt) when the context ends.
  std::optional<T> Receive(const Context& ctx) {
    std::unique_lock lock(mu_);
    while (items_.empty() && !closed_) {
      if (ctx.Done()) return std::nullopt;
      not_empty_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return PopLocked(lock);
  }

  std::optional<T> TryReceive() {
    std::unique_lock lock(mu_);
    if (items_.empty()) return std::nullopt;
    return PopLocked(lock);
  }

  // No more sends; receivers drain what is left, then get nullopt.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  bool Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  std::size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  std::size_t Capacity() const { return capacity_; }

 private:
  std::optional<T> PopLocked(std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) return std::nullopt;
    T v = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return v;
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace tolvia::base
