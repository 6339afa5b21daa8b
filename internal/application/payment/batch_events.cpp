/*
 * Keeps the tally of one batch run and turns its steps into progress events on the queue. Failed,
 * Skipped and Written update the counters and then offer the event; Completion reads the same
 * counters for the closing event. A dropped progress event therefore loses nothing from the tally.
 */
#include "internal/application/payment/batch_events.hpp"

#include <utility>

namespace tolvia::application::payment {

BatchEvent FaultedCompletion(std::string batch_id, const std::string& what) {
  return BatchEvent{BatchCompletedEvent{std::move(batch_id), 0, 0, 0, {"error interno: " + what}}};
}

BatchEvent CancelledCompletion(std::string batch_id, int failed) {
  return BatchEvent{BatchCompletedEvent{std::move(batch_id), 0, failed, 0, {"operación cancelada"}}};
}

BatchEvents::BatchEvents(const base::Context& ctx, BatchEventQueue queue, std::string batch_id, int total)
    : ctx_(ctx), queue_(std::move(queue)), batch_id_(std::move(batch_id)), total_(total) {}

void BatchEvents::Step(const std::string& house_id, const std::string& month, std::string status) {
  Offer(house_id, month, std::move(status), {});
}

void BatchEvents::Failed(const std::string& house_id, const std::string& month, std::string error_line,
                         std::string error) {
  errors_.push_back(std::move(error_line));
  ++failed_;
  // Counted before Offer, so the event already includes its own item: the third settled item of 10
  // reports completed 3 of total 10.
  ++completed_;
  Offer(house_id, month, "failed", std::move(error));
}

void BatchEvents::Skipped(const std::string& house_id, const std::string& month) {
  ++skipped_;
  ++completed_;
  Offer(house_id, month, "skipped", {});
}

void BatchEvents::Written(const std::string& house_id, const std::string& month, std::string status) {
  ++succeeded_;
  ++completed_;
  Offer(house_id, month, std::move(status), {});
}

void BatchEvents::Cancelled(std::size_t unsettled) {
  errors_.push_back("operación cancelada");
  // Only failed_ grows, not completed_, and no progress event goes out; the unsettled items show
  // in the completion alone.
  failed_ += static_cast<int>(unsettled);
}

BatchEvent BatchEvents::Completion() const {
  return BatchEvent{BatchCompletedEvent{batch_id_, succeeded_, failed_, skipped_, errors_}};
}

void BatchEvents::Offer(const std::string& house_id, const std::string& month, std::string status,
                        std::string error) {
  // ctx_ is a reference, so the caller's context must outlive this object.
  if (ctx_.Done()) return;
  (void)queue_->TrySend(
      BatchEvent{BatchProgressEvent{batch_id_, house_id, month, std::move(status), std::move(error), completed_, total_}});
}

}  // namespace tolvia::application::payment
