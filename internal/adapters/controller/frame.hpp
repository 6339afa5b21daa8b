#pragma once
// The frame every bound controller method runs in.
//
// A controller derives from ShellContextHolder (that is its ContextAware part:
// the start hook hands it the shell context) and writes each bound method as
//
//   base::Result<base::Json> PaymentController::RegisterPayment(const base::Request& request) {
//     return RunCall(*this, kDefaultDeadline, auth_, [this](const base::Context& ctx, const base::Request& req)
//                    -> base::Result<base::Json> {
//       TOLVIA_TRY_ASSIGN(auto in, Decode<dto::RegisterPaymentRequest>(req));  // unknown keys ignored;
//                                                               // the decoder's error, unchanged
//       TOLVIA_TRY_ASSIGN(auto tenant, TenantID(ctx));          // "forbidden" without "tenant_id"
//       TOLVIA_TRY_ASSIGN(auto out, register_payment_->Execute(ctx, ...));
//       return mapper::ToJson(out);                             // or Success() for a command
//     }, request);
//   }
//
// (the first two steps, and a request's own checks, are written once by
// InCommunity and AsCaller in steps.hpp, which every controller uses) and binds it with BindRequest(object, self, "RegisterPayment", &PaymentController::RegisterPayment).
// Methods that start a background task use RunTaskCall (the deadline passes to the
// task) and Forward (queue -> events, registry entry removed when it ends).
// A handler whose refusals may name a field is wrapped with WithRequestTerms
// (refusal.hpp), which states the request's keys, so that the interface reads the
// field under the key it sent.

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "internal/adapters/dto/decode.hpp"
#include "internal/application/ports/job_owner.hpp"
#include "internal/base/channel.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/handler.hpp"
#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/shell/bindings.hpp"

namespace tolvia::domain::entity {
class Staff;
}

namespace tolvia::adapters::controller {

using Duration = base::Context::Clock::duration;

// Deadlines of the bound methods, counted from the start of the call.
inline constexpr Duration kDefaultDeadline = std::chrono::seconds(30);
inline constexpr Duration kLongDeadline = std::chrono::seconds(60);         // reports, import dry run
inline constexpr Duration kSettlementDeadline = std::chrono::seconds(120);  // bulk settlement
inline constexpr std::optional<Duration> kNoDeadline = std::nullopt;

// Met by every controller: the start hook hands over the shell context.
class ContextAware {
 public:
  virtual ~ContextAware() = default;
  virtual void SetShellContext(const base::Context& ctx) = 0;
};

// Keeps the shell context of one controller: written once by the start hook,
// read by every call (from many threads).
class ShellContextHolder : public ContextAware {
 public:
  // Stores the context and does nothing else.
  void SetShellContext(const base::Context& ctx) override;
  // The stored shell context, or nullopt before the start hook has run.
  std::optional<base::Context> ShellContext() const;
  // The parent of a call: the shell context, else a background context.
  base::Context ParentContext() const;

 private:
  mutable std::mutex mu_;
  std::optional<base::Context> shell_ctx_;
};

// The release of a call's deadline, for methods that start a background task.
// Unless the handler takes it, the frame releases the deadline when the handler
// returns; once taken, the task calls it when it ends.
class DeadlineRelease {
 public:
  explicit DeadlineRelease(base::CancelFunc release) : release_(std::move(release)) {}
  // Hands the release over (once; later calls answer an empty function).
  base::CancelFunc Take();
  bool Taken() const { return taken_; }

 private:
  friend class FrameAccess;
  base::CancelFunc release_;
  bool taken_ = false;
};

using TaskHandler =
    std::function<base::Result<base::Json>(const base::Context& ctx, const base::Request& request, DeadlineRelease& release)>;

// One bound call: parent (shell context, else background) -> the method's
// deadline (none: the parent unchanged) -> the access wrapper -> the handler.
// The deadline is released when the call returns. A null wrapper fails the call
// ("access wrapper not configured") without running the handler.
base::Result<base::Json> RunCall(const ShellContextHolder& holder, std::optional<Duration> deadline,
                             const base::HandlerWrapperPtr& wrapper, const base::Handler& handler,
                             const base::Request& request);

// The same for the few methods that need no sign-in (no access wrapper).
base::Result<base::Json> RunUnguardedCall(const ShellContextHolder& holder, std::optional<Duration> deadline,
                                      const base::Handler& handler, const base::Request& request);

// A call that starts a background task: like RunCall, but the handler may take the
// deadline's release and hand it to the task (whose context derives from the
// call's, so the deadline also bounds the background work).
base::Result<base::Json> RunTaskCall(const ShellContextHolder& holder, std::optional<Duration> deadline,
                                 const base::HandlerWrapperPtr& wrapper, const TaskHandler& handler,
                                 const base::Request& request);

// A command's answer: {"success": true}.
base::Json Success();

// Request decoding (Decode, ReadField) lives with the request records; the
// controllers call it by these names.
using dto::Decode;
using dto::DecodeError;
using dto::ReadField;

// ---- Values the access wrapper put into the call's context ------------------

// The active community: the text under "tenant_id", else the identity layer's
// fixed error "forbidden".
base::Result<std::string> TenantID(const base::Context& ctx);
// The caller's membership, else the identity layer's fixed error "forbidden".
base::Result<std::shared_ptr<const domain::entity::Staff>> CallerOf(const base::Context& ctx);
// Who acted: the e-mail address of the membership under "staff", else "".
std::string CreatorEmail(const base::Context& ctx);

// ---- Binding ----------------------------------------------------------------

// A bound controller method takes one argument, the request object, which the
// method receives as the value the shell parsed (no argument: null); nothing
// parses or serialises it again on the way down.
template <class C>
void BindRequest(shell::BoundObject& object, std::shared_ptr<C> self, std::string name,
                 base::Result<base::Json> (C::*method)(const base::Request&)) {
  object.Add(std::move(name), [self = std::move(self), method](const base::Json& args) -> base::Result<base::Json> {
    return ((*self).*method)(args.empty() ? base::Request() : base::Request(args.at(0)));
  });
}

// The same for a method that takes the request's JSON text.
template <class C>
void BindRequest(shell::BoundObject& object, std::shared_ptr<C> self, std::string name,
                 base::Result<base::Json> (C::*method)(const std::string&)) {
  object.Add(std::move(name), [self = std::move(self), method](const base::Json& args) -> base::Result<base::Json> {
    return ((*self).*method)(args.empty() ? std::string("null") : args.at(0).dump());
  });
}

// ---- Events and background tasks --------------------------------------------

// Emits on the holder's shell context; dropped before the start hook has run
// and after the shell context has ended.
void EmitOnShell(const ShellContextHolder& holder, const std::string& name, const base::Json& payload);

// Who started a job (application/ports/job_owner.hpp); JobOwnerFrom reads the
// caller of an admitted call.
using application::ports::JobOwner;
using application::ports::JobOwnerFrom;

// A background job's event: emitted like EmitOnShell while the sign-in that
// started the job still holds the window, dropped afterwards (the job goes on).
// Answers whether it was emitted.
bool EmitJobEvent(const ShellContextHolder& holder, const JobOwner& owner, const std::string& name,
                  const base::Json& payload);

// The outcome of a job that its starter can no longer see (they signed out
// meanwhile), written to the log at warning level as "background job finished
// after its session ended" with `id_key` = the job's identifier, "tenantID",
// "staff", "event" and "outcome" (the JSON text of what it reports).
void LogUnseenOutcome(const JobOwner& owner, const std::string& id_key, const std::string& id,
                      const std::string& event, const base::Json& outcome);

// A job's last event (its completion or outcome): EmitJobEvent, and when the
// sign-in that started the job has ended, LogUnseenOutcome instead.
void EmitJobOutcome(const ShellContextHolder& holder, const JobOwner& owner, const std::string& id_key,
                    const std::string& id, const std::string& name, const base::Json& payload);

// The same for a call that did the work inside itself (a month range, an
// import) and answers after the sign-in that made it has ended: its answer
// reaches no one who may see it, so it goes to the log under "event" = `method`.
// Does nothing while the sign-in still holds the window.
void LogAnswerIfUnseen(const base::Context& call, const std::string& method, const base::Json& answer);

// The cancel functions of running tasks by task identifier, with who started
// each, under a lock. Cancel functions are always called after the lock is
// released.
class TaskRegistry {
 public:
  void Add(const std::string& id, const JobOwner& owner, base::CancelFunc cancel);
  // Removes the entry (if any) and answers its cancel function, not called.
  base::CancelFunc Remove(const std::string& id);
  // Removes the entry and calls its cancel function when `caller` started it
  // (the same staff member and community); false otherwise: another's task
  // reads like an unknown one and is left running.
  bool Cancel(const std::string& id, const JobOwner& caller);
  // Empties the registry and calls every cancel function (the stop hook).
  void CancelAll();
  std::size_t Size() const;

 private:
  struct Entry {
    JobOwner owner;
    base::CancelFunc cancel;
  };
  mutable std::mutex mu_;
  std::map<std::string, Entry> tasks_;
};

// Background threads owned by a controller: started with Go, joined by Wait (and
// on destruction), so none outlives its owner.
using TaskGroup = base::ThreadGroup;

template <class Item>
struct ForwardOptions {
  std::string task_id;
  std::shared_ptr<base::Channel<Item>> queue;
  // Emits one item's event(s), e.g. with EmitOnShell.
  std::function<void(const Item&)> emit;
  base::CancelFunc task_cancel;             // may be empty
  base::CancelFunc release;                 // the call's deadline, when the task holds it
  std::shared_ptr<TaskRegistry> registry;   // may be null
  // Where the forwarder catches a fault of its own, it logs at error level with
  // this message, "panic" and `id_key` = the task identifier.
  std::string fault_message = "task forwarder failed";
  std::string id_key = "taskID";
  // Runs last, after the clean-up, however the forwarder ended (may be empty).
  std::function<void()> on_end;
};

namespace detail {
void FinishForward(const std::string& task_id, const base::CancelFunc& task_cancel, const base::CancelFunc& release,
                   const std::shared_ptr<TaskRegistry>& registry);
void LogForwardFault(const std::string& message, const std::string& id_key, const std::string& task_id,
                     const std::string& what);
}  // namespace detail

// Starts the forwarding task: reads the queue until it is closed and emits each
// item; then calls the task's cancel function, releases the deadline and removes
// the registry entry. A fault while emitting is logged; the task is cancelled,
// the rest of the queue is drained without events (so the task never blocks on
// a full queue), and the same clean-up follows.
template <class Item>
void Forward(TaskGroup& group, ForwardOptions<Item> options) {
  group.Go([o = std::move(options)] {
    bool faulted = false;
    while (auto item = o.queue->Receive()) {
      if (faulted) continue;
      auto fault = base::CatchAll([&] { if (o.emit) o.emit(*item); }, "unknown fault");
      if (!fault) continue;
      faulted = true;
      detail::LogForwardFault(o.fault_message, o.id_key, o.task_id, *fault);
      if (o.task_cancel) o.task_cancel();
    }
    detail::FinishForward(o.task_id, o.task_cancel, o.release, o.registry);
    if (o.on_end) {
      if (auto fault = base::CatchAll(o.on_end, "unknown fault")) {
        detail::LogForwardFault(o.fault_message, o.id_key, o.task_id, *fault);
      }
    }
  });
}

// The `loggingMiddleware` each controller holds: the logger of the few
// controllers that log on the side (the others log through the process's
// default logger). It wraps no handler: a bound method runs as the frame says.
class LoggingMiddleware {
 public:
  explicit LoggingMiddleware(base::log::LoggerPtr logger) : logger_(std::move(logger)) {}
  const base::log::LoggerPtr& logger() const { return logger_; }

 private:
  base::log::LoggerPtr logger_;
};

// From the given logger, else the process's default logger.
LoggingMiddleware NewLoggingMiddleware(base::log::LoggerPtr logger);

}  // namespace tolvia::adapters::controller
