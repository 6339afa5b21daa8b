#pragma once
// Context: deadline, cancellation and request-scoped values, shared and immutable.
// Derived contexts end when their parent ends. Values are looked up along the chain.

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "internal/base/error.hpp"

namespace tolvia::base {

// "context canceled" and "context deadline exceeded", compared by identity.
const Error& ErrCanceled();
const Error& ErrDeadlineExceeded();

// True when a context's end is behind `err`: it is, or wraps, ErrCanceled() or
// ErrDeadlineExceeded().
bool ContextEnded(const Error& err);

class Context;
using CancelFunc = std::function<void()>;

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A background context: never ends, no values. Same as Background().
  Context();

  // Why the context ended, or an empty error while it is live.
  Error Err() const;
  bool Done() const { return static_cast<bool>(Err()); }

  // The deadline, when one applies (the earliest along the chain).
  std::optional<Clock::time_point> Deadline() const;
  // Time left before the deadline (nullopt: no deadline; zero or less: passed).
  std::optional<Clock::duration> Remaining() const;

  // Sleeps up to `d`; wakes early when the context ends. Answers Err() at wake-up
  // (empty when the full time elapsed with the context still live).
  Error Wait(Clock::duration d) const;

  // The value stored under `key`, or nullptr when absent or of another type.
  template <class T>
  const T* Value(const std::string& key) const {
    const std::any* v = FindValue(key);
    return v ? std::any_cast<T>(v) : nullptr;
  }
  // The text stored under `key`, or "" when absent.
  std::string StringValue(const std::string& key) const;

  struct State;   // cancellation state shared by value-only children
  struct Node;

 private:
  friend Context Background();
  friend std::pair<Context, CancelFunc> WithCancel(const Context& parent);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
  friend Context WithValue(const Context& parent, std::string key, std::any value);
  const std::any* FindValue(const std::string& key) const;
  std::shared_ptr<const Node> node_;
};

Context Background();
std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout);
Context WithValue(const Context& parent, std::string key, std::any value);

}  // namespace tolvia::base
