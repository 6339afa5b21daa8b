/*
 * Implements contexts as a chain of immutable nodes, each pointing to its parent, with a separate
 * mutable State for cancellation. Value lookups walk the nodes, while Cancel walks the states from
 * parent to children. WithCancel and WithDeadline create a new State and register it with the
 * parent's; WithValue adds a node that reuses the parent's State. Deadlines need no timer thread,
 * because they are compared with the clock when Err or Wait is called.
 */
#include "internal/base/context.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvia::base {

TOLVIA_DEFINE_ERROR(ErrCanceled, Unavailable(), "context canceled")
TOLVIA_DEFINE_ERROR(ErrDeadlineExceeded, Unavailable(), "context deadline exceeded")

bool ContextEnded(const Error& err) { return Is(err, ErrCanceled()) || Is(err, ErrDeadlineExceeded()); }

struct Context::State {
  // Links upward own and links downward are weak, so there is no ownership cycle, and a live
  // descendant keeps the states between it and an ancestor alive for Cancel to pass through.
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;  // effective (min along the chain)
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  Error err;                                  // set once when cancelled
  std::vector<std::weak_ptr<State>> children;

  Error CurrentErr() const {
    {
      std::lock_guard lock(mu);
      if (err) return err;
    }
    if (deadline && Clock::now() >= *deadline) return ErrDeadlineExceeded();
    return {};
  }

  // The first reason stays: a second call finds err set and returns. The children are swapped out
  // under the lock but cancelled after it is released, so no two state mutexes are held at once.
  void Cancel(const Error& why) {
    std::vector<std::weak_ptr<State>> kids;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = why;
      kids.swap(children);
    }
    cv.notify_all();
    for (auto& weak : kids) {
      if (auto kid = weak.lock()) kid->Cancel(why);
    }
  }
};

struct Context::Node {
  std::shared_ptr<const Node> parent;
  std::shared_ptr<State> state;  // null for the background context
  std::string key;
  std::any value;
  bool has_value = false;
};

namespace {
std::shared_ptr<const Context::Node> BackgroundNode() {
  static const auto node = std::make_shared<const Context::Node>();
  return node;
}

std::shared_ptr<Context::State> NewChildState(const std::shared_ptr<Context::State>& parent,
                                              std::optional<Context::Clock::time_point> deadline) {
  auto st = std::make_shared<Context::State>();
  st->parent = parent;
  st->deadline = deadline;
  if (parent) {
    // The earlier deadline wins: a child asking for 1 hour under a parent with 30 ms left gets the
    // parent's time point. CurrentErr and Wait therefore need not look at ancestors.
    if (parent->deadline && (!st->deadline || *parent->deadline < *st->deadline)) {
      st->deadline = parent->deadline;
    }
    // Checking err and registering the child happen under one lock. Cancel sets err and takes the
    // children under the same lock, so a new child either sees the reason here or is in the list
    // that Cancel walks.
    std::unique_lock lock(parent->mu);
    if (parent->err) {
      Error why = parent->err;
      lock.unlock();
      st->err = why;
    } else {
      // Drop expired entries so long-lived parents do not accumulate them.
      std::erase_if(parent->children, [](const std::weak_ptr<Context::State>& w) { return w.expired(); });
      parent->children.push_back(st);
    }
  }
  return st;
}
}  // namespace

Context::Context() : node_(BackgroundNode()) {}

Context Background() { return Context(); }

Error Context::Err() const {
  if (!node_->state) return {};
  return node_->state->CurrentErr();
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  if (!node_->state) return std::nullopt;
  return node_->state->deadline;
}

std::optional<Context::Clock::duration> Context::Remaining() const {
  auto d = Deadline();
  if (!d) return std::nullopt;
  return *d - Clock::now();
}

Error Context::Wait(Clock::duration d) const {
  const auto until = Clock::now() + d;
  const auto& st = node_->state;
  if (!st) {
    std::this_thread::sleep_until(until);
    return {};
  }
  auto limit = until;
  // A passing deadline notifies nobody, so the wait itself must stop there.
  if (st->deadline && *st->deadline < limit) limit = *st->deadline;
  {
    // The block releases the mutex before Err() runs, since CurrentErr locks the same
    // non-recursive mutex. The predicate keeps spurious wake-ups from ending the wait early.
    std::unique_lock lock(st->mu);
    st->cv.wait_until(lock, limit, [&] { return static_cast<bool>(st->err); });
  }
  return Err();
}

std::string Context::StringValue(const std::string& key) const {
  if (const auto* s = Value<std::string>(key)) return *s;
  return {};
}

const std::any* Context::FindValue(const std::string& key) const {
  for (const Node* n = node_.get(); n != nullptr; n = n->parent.get()) {
    // The nearest entry hides older ones under the same key, even when its type differs from the
    // one asked for. The pointer stays valid while some context still holds this node.
    if (n->has_value && n->key == key) return &n->value;
  }
  return nullptr;
}


std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto node = std::make_shared<Context::Node>();
  node->parent = parent.node_;
  node->state = NewChildState(parent.node_->state, std::nullopt);
  // The cancel function holds the state weakly, so keeping it does not prolong the state's life;
  // once the state is gone, calling it does nothing.
  std::weak_ptr<Context::State> weak = node->state;
  Context ctx;
  ctx.node_ = node;
  return {ctx, [weak] {
            if (auto st = weak.lock()) st->Cancel(ErrCanceled());
          }};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline) {
  auto node = std::make_shared<Context::Node>();
  node->parent = parent.node_;
  node->state = NewChildState(parent.node_->state, deadline);
  std::weak_ptr<Context::State> weak = node->state;
  Context ctx;
  ctx.node_ = node;
  return {ctx, [weak] {
            if (auto st = weak.lock()) st->Cancel(ErrCanceled());
          }};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout) {
  return WithDeadline(parent, Context::Clock::now() + timeout);
}

Context WithValue(const Context& parent, std::string key, std::any value) {
  auto node = std::make_shared<Context::Node>();
  node->parent = parent.node_;
  // Sharing the State means the new context ends exactly when its parent does, with no
  // registration needed.
  node->state = parent.node_->state;
  node->key = std::move(key);
  node->value = std::move(value);
  node->has_value = true;
  Context ctx;
  ctx.node_ = node;
  return ctx;
}

}  // namespace tolvia::base
