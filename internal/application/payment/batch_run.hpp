#pragma once
// One run of a batch of payments, in fixed steps:
//
//   plan (one house and month per item) -> item check -> what exists (one
//   batched read of the months, and of the residences when asked, through the
//   repository ports) -> item builder -> conditional write (the store's
//   BatchCreate: a stored payment is never replaced) -> the written items,
//   for the caller's receipts.
//
// A use case gives only its plan, its item check and its item builder; a
// BatchReport hears each item's fate exactly once (the call's result or the
// background events) and answers the stop check. StartBatchTask runs a batch
// in the background with its event queue, deadline, fault handler and stop
// hook.
//
// Safe for concurrent use: a BatchRun holds only its repositories; one Run
// uses its report from the calling thread alone.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/application/payment/background.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/base/channel.hpp"
#include "internal/base/log.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/domain/entity/residence.hpp"

namespace tolvia::application::payment {

// The house (as sent) and the month one item pays.
struct BatchKey {
  std::string house_id;
  std::string month;
};

// What exists for one item: the read's error, whether a payment of its house
// and month is stored (any status), and its residence when residences were
// asked (absent without a record or without a residence repository).
struct BatchFound {
  base::Error error;
  bool stored = false;
  base::Error residence_error;
  std::optional<domain::entity::Residence> residence;
};

// Where an item failed.
enum class BatchStage {
  kCheck,      // the item check
  kRead,       // its month could not be read
  kResidence,  // its residence could not be read (error set) or has no record (error empty)
  kBuild,      // the item builder
  kWrite,      // the conditional write (the payment is given)
};

class BatchReport {
 public:
  virtual ~BatchReport();
  // The stop check: asked before each item's check (StopAt::kEachItem) or
  // before each chunk's write (StopAt::kEachChunk).
  virtual bool Stopped() const { return false; }
  // The item passed its check (before what exists decides its fate).
  virtual void Checked(std::size_t /*item*/) {}
  virtual void Failed(std::size_t item, BatchStage stage, const base::Error& error,
                      const domain::entity::Payment* payment) = 0;
  // A payment of its house and month is stored (or, with conflict_skips, was
  // stored meanwhile by someone else, when conflicts skip).
  virtual void Skipped(std::size_t item) = 0;
  virtual void Written(std::size_t item, const domain::entity::Payment& payment) = 0;
  // The run stopped: `unsettled` items count as failed without a fate of
  // their own.
  virtual void Cancelled(std::size_t unsettled) = 0;
};

enum class StopAt { kEachItem, kEachChunk };

// When the months are read.
enum class BatchRead {
  kAfterCheck,  // after the check pass, only the items that passed it
  kFirst,       // every real month, before any check
};
// What a failed read of months fails.
enum class BatchReadFailure {
  kItsKeys,    // the items whose keys it covered
  kWholeHouse, // every item of its house
};
// Whether each house's residence is read, and what an item without one does.
enum class BatchResidences {
  kNone,           // not read
  kRequired,       // fails, unless its month is stored (skipped) or unreadable (failed so)
  kRequiredFirst,  // fails, whatever its month's read found
};
// What a payment of the same house and month stored by someone else between
// the read and the write does to its item.
enum class BatchConflict { kFails, kSkips };

// How a run writes: all the conditional write step (BatchRun::Write) reads.
struct BatchWriteOptions {
  // One BatchCreate (0), or chunks of whole houses of at most `chunk`
  // payments, sorted by house.
  int chunk = 0;
  BatchConflict conflict = BatchConflict::kFails;
  // Where the stop check is asked: before each item's check, or before each
  // chunk's write.
  StopAt stop_at = StopAt::kEachItem;
};

// How a run reads what exists, and how it writes. Each option stands alone;
// the defaults are the plainest road (a synchronous bulk registration without
// residences). Each road sets its own in one line, e.g. the month range:
//   {.read = BatchRead::kFirst, .read_failure = BatchReadFailure::kWholeHouse,
//    .residences = BatchResidences::kRequiredFirst}
// and a road that also writes its own way sets `write` beside them:
//   {..., .write = {.chunk = 25, .conflict = BatchConflict::kSkips, .stop_at = StopAt::kEachChunk}}
struct BatchOptions {
  BatchRead read = BatchRead::kAfterCheck;
  BatchReadFailure read_failure = BatchReadFailure::kItsKeys;
  BatchResidences residences = BatchResidences::kNone;
  BatchWriteOptions write{};
};

struct BatchPlan {
  std::vector<BatchKey> keys;  // one per item, in request order
  // The item check, before anything is read for the item; an error fails it.
  std::function<base::Error(std::size_t item)> check;
  // The item builder: the payment to write for an item nothing stops.
  std::function<base::Result<domain::entity::Payment>(std::size_t item, const BatchFound& found)> build;
  BatchOptions options;
};

// A payment written, with the item it came from and its residence (when read).
struct BatchWritten {
  std::size_t item = 0;
  domain::entity::Payment payment;
  std::optional<domain::entity::Residence> residence;
};

class BatchRun {
 public:
  BatchRun(PaymentRepositoryPtr payments, ResidenceRepositoryPtr residences)
      : payments_(std::move(payments)), residences_(std::move(residences)) {}

  // Runs every step; answers the payments written, in write order (empty
  // after a stop in the check pass).
  std::vector<BatchWritten> Run(const base::Context& ctx, std::string_view tenant_id, const BatchPlan& plan,
                                BatchReport& report) const;

  // The conditional write step alone, for payments a caller built its own
  // way (each with its item): BatchCreate as `options.chunk` asks; each
  // refused payment is reported Failed (kWrite), or Skipped when it is a
  // conflict and conflicts skip; a failed call fails every payment of its
  // chunk. Answers the payments written, in write order.
  std::vector<BatchWritten> Write(const base::Context& ctx, const BatchWriteOptions& options,
                                  std::vector<BatchWritten> built, BatchReport& report) const;

 private:
  void Read(const base::Context& ctx, std::string_view tenant_id, const BatchPlan& plan,
            const std::vector<std::size_t>& items, std::vector<BatchFound>& found) const;

  PaymentRepositoryPtr payments_;
  ResidenceRepositoryPtr residences_;
};

// The ranges [first, last) of a list sorted by house: whole houses, at most
// `limit` payments, except a house with more than `limit` alone in its range.
std::vector<std::pair<std::size_t, std::size_t>> HouseChunks(const std::vector<std::string>& sorted_houses,
                                                              int limit);

// Sends a run's completion: waits for room until `ctx` ends; once it has
// ended the event goes only if there is room at once.
template <class Event, class Queue>
void SendCompletion(const base::Context& ctx, const Queue& queue, Event event) {
  if (queue->TrySend(event)) return;
  (void)queue->Send(ctx, std::move(event));
}

// A background batch: its event queue (closed when the task ends) and the end
// of its context.
template <class Event>
struct BatchTask {
  std::shared_ptr<base::Channel<Event>> events;
  base::CancelFunc cancel;
};

// Starts `work` on a thread of `tasks`, on a context derived from `ctx` that
// ends with `deadline`, the cancel function or the stop hook, with a queue of
// `room` events; returns at once. A fault of `work` is logged under
// `fault_log` (keys "panic" and `log_values`) and answered with the
// completion `faulted(text)`; after the stop hook nothing starts and the
// queue carries `cancelled` alone.
template <class Event>
BatchTask<Event> StartBatchTask(
    BackgroundTasks& tasks, const base::Context& ctx, std::size_t room, std::chrono::seconds deadline,
    std::function<void(const base::Context&, const std::shared_ptr<base::Channel<Event>>&)> work,
    std::string fault_log, std::vector<base::log::Field> log_values, std::function<Event(const std::string&)> faulted,
    Event cancelled) {
  auto queue = std::make_shared<base::Channel<Event>>(room);
  auto [owned, release] = tasks.Derive(ctx);
  auto [task_ctx, cancel_deadline] = base::WithTimeout(owned, deadline);
  base::CancelFunc cancel = [release = release, cancel_deadline = cancel_deadline] {
    cancel_deadline();
    release();
  };
  const bool started = tasks.Go([task_ctx = task_ctx, queue, cancel, work = std::move(work),
                                 fault_log = std::move(fault_log), log_values = std::move(log_values),
                                 faulted = std::move(faulted)] {
    if (auto what = base::CatchAll([&] { work(task_ctx, queue); }, "unknown fault")) {
      std::vector<base::log::Field> fields{{"panic", *what}};
      fields.insert(fields.end(), log_values.begin(), log_values.end());
      base::log::Default()->Error(fault_log, fields);
      SendCompletion(task_ctx, queue, faulted(*what));
    }
    cancel();
    queue->Close();
  });
  if (!started) {
    (void)queue->TrySend(std::move(cancelled));
    queue->Close();
  }
  return BatchTask<Event>{queue, cancel};
}

}  // namespace tolvia::application::payment
