/*
 * Links a background batch to the interface: the run is entered in the registry, then its queue
 * goes to Forward with an emitter that encodes each event under the run's prefix.
 */
#include "internal/adapters/controller/batch_forward.hpp"

#include <utility>
#include <variant>

#include "internal/adapters/dto/bulk_payment_dto.hpp"

namespace tolvia::adapters::controller {

namespace payment = application::payment;

void ForwardBatchEvents(const ShellContextHolder& holder, TaskGroup& group, const JobOwner& owner,
                        BatchForward run) {
  run.registry->Add(run.batch_id, owner, run.cancel);
  ForwardOptions<payment::BatchEvent> o;
  o.task_id = run.batch_id;
  o.queue = std::move(run.events);
  o.task_cancel = run.cancel;
  o.release = std::move(run.release);
  o.registry = run.registry;
  o.fault_message = run.prefix + ": event forwarder panicked";
  o.id_key = "batchID";
  // `holder` is captured by reference and must outlive the emitter; the owner, identifier and
  // prefix are copies, because `run` ends with this call.
  o.emit = [&holder, owner, batch_id = run.batch_id, prefix = run.prefix](const payment::BatchEvent& e) {
    if (const auto* p = std::get_if<payment::BatchProgressEvent>(&e)) {
      EmitJobEvent(holder, owner, prefix + ":progress", dto::ToJson(*p));
    } else if (const auto* d = std::get_if<payment::BatchCompletedEvent>(&e)) {
      EmitJobOutcome(holder, owner, "batchID", batch_id, prefix + ":completed",
                     dto::ToJson(*d));
    }
  };
  Forward(group, std::move(o));
}

}  // namespace tolvia::adapters::controller
