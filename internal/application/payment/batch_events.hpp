#pragma once
// The events of a background batch of payments (a bulk registration, a bulk
// settlement): one progress event per item step, offered without waiting
// (dropped when the queue is full or the run's context has ended), then one
// completion with the tally, which the run sends last.

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "internal/base/channel.hpp"
#include "internal/base/context.hpp"

namespace tolvia::application::payment {

struct BatchProgressEvent {
  std::string batch_id;
  std::string residence_id;  // the item's house ID
  std::string month_paid;
  std::string status;  // the step: "processing", "skipped", "failed", or the written one
  std::string error;   // left out when empty
  int completed = 0;   // the items whose fate is told
  int total = 0;
};

struct BatchCompletedEvent {
  std::string batch_id;
  int succeeded = 0;
  int failed = 0;
  int skipped = 0;
  std::vector<std::string> errors;  // left out when empty
};

using BatchEvent = std::variant<BatchProgressEvent, BatchCompletedEvent>;
using BatchEventQueue = std::shared_ptr<base::Channel<BatchEvent>>;

// The completion of a run ended by a fault: "error interno: " and the fault's
// text, every count 0.
BatchEvent FaultedCompletion(std::string batch_id, const std::string& what);
// The completion of a run stopped before it started, with `failed` items
// counted as failed.
BatchEvent CancelledCompletion(std::string batch_id, int failed);

// One run's tally and its events. Used from the run's thread alone.
class BatchEvents {
 public:
  BatchEvents(const base::Context& ctx, BatchEventQueue queue, std::string batch_id, int total);

  // A step that tells no fate yet (e.g. "processing").
  void Step(const std::string& house_id, const std::string& month, std::string status);
  // The item failed: `error_line` goes to the completion's errors, `error` to
  // its progress event.
  void Failed(const std::string& house_id, const std::string& month, std::string error_line, std::string error);
  void Skipped(const std::string& house_id, const std::string& month);
  // The item's payment is written; `status` names the step ("registered", "settled").
  void Written(const std::string& house_id, const std::string& month, std::string status);
  // The run stopped with `unsettled` items left: they count as failed, and the
  // errors say "operación cancelada".
  void Cancelled(std::size_t unsettled);

  BatchEvent Completion() const;

 private:
  void Offer(const std::string& house_id, const std::string& month, std::string status, std::string error);

  const base::Context& ctx_;
  BatchEventQueue queue_;
  std::string batch_id_;
  int total_ = 0;
  int completed_ = 0, failed_ = 0, skipped_ = 0, succeeded_ = 0;
  std::vector<std::string> errors_;
};

}  // namespace tolvia::application::payment
