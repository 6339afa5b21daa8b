#pragma once
// The events of a background batch of payments (a bulk registration, a bulk
// settlement) on their way to the interface.

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"
#include "internal/application/payment/batch_events.hpp"

namespace tolvia::adapters::controller {

struct BatchForward {
  std::string batch_id;
  application::payment::BatchEventQueue events;
  base::CancelFunc cancel;    // ends the run
  base::CancelFunc release;   // the call's deadline, when the run holds it (may be empty)
  std::string prefix;         // the events' names: "<prefix>:progress", "<prefix>:completed"
  std::shared_ptr<TaskRegistry> registry;
};

// Registers the run under its batch identifier for `owner` and forwards its
// queue (Forward): each progress event as "<prefix>:progress" while the sign-in
// that started the run holds the window, the completion as "<prefix>:completed"
// (EmitJobOutcome, under "batchID"). A fault of the forwarder is logged as
// "<prefix>: event forwarder panicked".
void ForwardBatchEvents(const ShellContextHolder& holder, TaskGroup& group, const JobOwner& owner,
                        BatchForward run);

}  // namespace tolvia::adapters::controller
