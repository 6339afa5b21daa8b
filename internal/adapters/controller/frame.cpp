/*
 * Runs bound calls under a deadline and an access wrapper, and looks after what background tasks
 * leave behind. A call takes its parent context from the holder, derives the deadline, runs the
 * handler and releases the deadline, unless a task handler has taken that release over. Job events
 * pass through the same holder but are first checked against the session that started the job; an
 * outcome its starter can no longer see goes to the log. The holder and the task registry are each
 * guarded by their own mutex, and cancel functions run outside the registry's lock.
 */
#include "internal/adapters/controller/frame.hpp"

#include <vector>

#include "internal/domain/entity/staff.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/shell/runtime.hpp"

namespace tolvia::adapters::controller {

namespace ports = application::ports;

void ShellContextHolder::SetShellContext(const base::Context& ctx) {
  std::lock_guard lock(mu_);
  shell_ctx_ = ctx;
}

// Answers a copy, so the caller can use it after the lock is gone.
std::optional<base::Context> ShellContextHolder::ShellContext() const {
  std::lock_guard lock(mu_);
  return shell_ctx_;
}

// Reads the field directly instead of calling ShellContext, which would lock the same
// non-recursive mutex a second time.
base::Context ShellContextHolder::ParentContext() const {
  std::lock_guard lock(mu_);
  return shell_ctx_ ? *shell_ctx_ : base::Background();
}

// The result can always be called without a test, even when no release was given. `taken_` has no
// lock, and the frame reads it as soon as the wrapped handler returns, so a handler must take the
// release before returning and not from the task's thread.
base::CancelFunc DeadlineRelease::Take() {
  if (taken_) return [] {};
  taken_ = true;
  return release_ ? release_ : base::CancelFunc([] {});
}

// Stays outside the unnamed namespace: the friend declaration in DeadlineRelease names a class of
// the enclosing namespace, and one declared below would be a different type without access.
class FrameAccess {
 public:
  static void ReleaseUnlessTaken(DeadlineRelease& r) {
    if (!r.taken_ && r.release_) r.release_();
  }
};

namespace {

// The call's context and the release of its deadline (a no-op without one).
std::pair<base::Context, base::CancelFunc> CallContext(const ShellContextHolder& holder,
                                                       std::optional<Duration> deadline) {
  // The parent is copied once per call, so a shell context stored later affects only later calls.
  base::Context parent = holder.ParentContext();
  if (!deadline) return {parent, [] {}};
  return base::WithTimeout(parent, *deadline);
}

TOLVIA_DEFINE_ERROR(ErrNoWrapper, "access wrapper not configured")

}  // namespace

base::Result<base::Json> RunCall(const ShellContextHolder& holder, std::optional<Duration> deadline,
                             const base::HandlerWrapperPtr& wrapper, const base::Handler& handler,
                             const base::Request& request) {
  // Checked before the context is made, so a refused call leaves no deadline to release.
  if (!wrapper) return base::Fail(ErrNoWrapper());
  auto [ctx, release] = CallContext(holder, deadline);
  auto result = wrapper->Wrap(handler)(ctx, request);
  release();
  return result;
}

base::Result<base::Json> RunUnguardedCall(const ShellContextHolder& holder, std::optional<Duration> deadline,
                                      const base::Handler& handler, const base::Request& request) {
  auto [ctx, release] = CallContext(holder, deadline);
  auto result = handler(ctx, request);
  release();
  return result;
}

base::Result<base::Json> RunTaskCall(const ShellContextHolder& holder, std::optional<Duration> deadline,
                                 const base::HandlerWrapperPtr& wrapper, const TaskHandler& handler,
                                 const base::Request& request) {
  if (!wrapper) return base::Fail(ErrNoWrapper());
  auto [ctx, cancel] = CallContext(holder, deadline);
  // Shared between this function and the wrapped handler, so the object is still there for the
  // check after the call, whatever the wrapper does with its copy of the handler.
  auto release = std::make_shared<DeadlineRelease>(cancel);
  // `handler` is captured by reference, which holds only because the wrapped handler runs before
  // this function returns.
  base::Handler inner = [&handler, release](const base::Context& c, const base::Request& r) {
    return handler(c, r, *release);
  };
  auto result = wrapper->Wrap(inner)(ctx, request);
  // Also covers a wrapper that refuses the call: the handler never ran, nobody took the release,
  // and it is called here.
  FrameAccess::ReleaseUnlessTaken(*release);
  return result;
}

base::Json Success() { return base::Json{{"success", true}}; }

namespace detail {

// The registry entry goes last, so the task stays listed until its cancellation and deadline are
// dealt with. After a fault Forward has already called `task_cancel`, so that function must
// tolerate a second call.
void FinishForward(const std::string& task_id, const base::CancelFunc& task_cancel, const base::CancelFunc& release,
                   const std::shared_ptr<TaskRegistry>& registry) {
  if (task_cancel) task_cancel();
  if (release) release();
  if (registry) registry->Remove(task_id);
}

void LogForwardFault(const std::string& message, const std::string& id_key, const std::string& task_id,
                     const std::string& what) {
  base::log::Default()->Error(message, {{"panic", what}, {id_key, task_id}});
}

}  // namespace detail

// Only a missing value is refused; a tenant that is present but empty is returned as it is.
base::Result<std::string> TenantID(const base::Context& ctx) {
  const std::string* tenant = ports::TenantIDFrom(ctx);
  if (!tenant) return base::Fail(ports::ErrForbidden());
  return *tenant;
}

base::Result<std::shared_ptr<const domain::entity::Staff>> CallerOf(const base::Context& ctx) {
  auto caller = ports::StaffFrom(ctx);
  if (!caller) return base::Fail(ports::ErrForbidden());
  return caller;
}

// Unlike CallerOf, a missing membership is no error here, so callers must accept empty text.
std::string CreatorEmail(const base::Context& ctx) {
  auto staff = ports::StaffFrom(ctx);
  return staff ? staff->Email() : std::string();
}

void EmitOnShell(const ShellContextHolder& holder, const std::string& name, const base::Json& payload) {
  if (auto ctx = holder.ShellContext()) shell::EmitEvent(*ctx, name, payload);
}

// False has two causes, an ended session or no shell context yet; EmitJobOutcome tells them apart.
bool EmitJobEvent(const ShellContextHolder& holder, const JobOwner& owner, const std::string& name,
                  const base::Json& payload) {
  if (!owner.session.Current()) return false;
  auto ctx = holder.ShellContext();
  if (!ctx) return false;
  shell::EmitEvent(*ctx, name, payload);
  return true;
}

void LogUnseenOutcome(const JobOwner& owner, const std::string& id_key, const std::string& id,
                      const std::string& event, const base::Json& outcome) {
  std::vector<base::log::Field> fields;
  // LogAnswerIfUnseen has no job identifier and passes an empty key, which leaves the field out.
  if (!id_key.empty()) fields.push_back({id_key, id});
  fields.push_back({"tenantID", owner.tenant_id});
  fields.push_back({"staff", owner.staff_email});
  fields.push_back({"event", event});
  fields.push_back({"outcome", outcome.dump()});
  base::log::Default()->Warn("background job finished after its session ended", std::move(fields));
}

void EmitJobOutcome(const ShellContextHolder& holder, const JobOwner& owner, const std::string& id_key,
                    const std::string& id, const std::string& name, const base::Json& payload) {
  if (EmitJobEvent(holder, owner, name, payload)) return;
  // The session is asked again because a false answer may only mean that no shell context is
  // stored, and that case is not logged.
  if (!owner.session.Current()) LogUnseenOutcome(owner, id_key, id, name, payload);
}

void LogAnswerIfUnseen(const base::Context& call, const std::string& method, const base::Json& answer) {
  const JobOwner owner = JobOwnerFrom(call);
  if (owner.session.Current()) return;
  LogUnseenOutcome(owner, "", "", method, answer);
}

// An identifier already present has its entry replaced and the earlier cancel function dropped
// uncalled, so identifiers must be unique among running tasks.
void TaskRegistry::Add(const std::string& id, const JobOwner& owner, base::CancelFunc cancel) {
  std::lock_guard lock(mu_);
  tasks_[id] = Entry{owner, std::move(cancel)};
}

// An unknown identifier gives an empty function, which must be tested before it is called.
base::CancelFunc TaskRegistry::Remove(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return {};
  base::CancelFunc cancel = std::move(it->second.cancel);
  tasks_.erase(it);
  return cancel;
}

// Lookup, ownership check and removal share one lock, so of two simultaneous calls for a task only
// one gets the cancel function and the other answers false. It is called after unlocking, because
// a cancel function that came back to the registry on this thread would otherwise deadlock.
bool TaskRegistry::Cancel(const std::string& id, const JobOwner& caller) {
  base::CancelFunc cancel;
  {
    std::lock_guard lock(mu_);
    auto it = tasks_.find(id);
    if (it == tasks_.end() || !it->second.owner.Admits(caller)) return false;
    cancel = std::move(it->second.cancel);
    tasks_.erase(it);
  }
  if (cancel) cancel();
  return true;
}

void TaskRegistry::CancelAll() {
  std::map<std::string, Entry> all;
  {
    std::lock_guard lock(mu_);
    // The swap empties the registry in one step, so the functions can run unlocked. A task added
    // after it is not cancelled by this call.
    all.swap(tasks_);
  }
  for (auto& [id, entry] : all) {
    if (entry.cancel) entry.cancel();
  }
}

std::size_t TaskRegistry::Size() const {
  std::lock_guard lock(mu_);
  return tasks_.size();
}

LoggingMiddleware NewLoggingMiddleware(base::log::LoggerPtr logger) {
  return LoggingMiddleware(logger ? std::move(logger) : base::log::Default());
}

}  // namespace tolvia::adapters::controller
