#pragma once
// Bulk settlement: many house-months condoned in one background task, one
// BatchRun (payment/batch_run.hpp) whose builder makes the settled payment. The
// task fails every month of a house the community has no residence record of
// ("residence not found", the houses read together in one batched lookup),
// skips months that already have a payment of any status, builds the
// settled payments (amount 0, status "settled", one reason), writes them with
// the store's conditional batch creation in chunks of at most 25 that never
// split a house, and hands the written months of each house to
// SendConsolidatedReceipts of SettlePayment (one receipt per house).
//
// A payment found stored at write time counts as skipped, never as settled;
// a month outside 01-12 or a house-month listed twice fails in the build; a
// cancelled run sends receipts only for the payments it stored.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/payment/background.hpp"
#include "internal/application/payment/batch_events.hpp"
#include "internal/application/payment/batch_run.hpp"
#include "internal/base/channel.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/payment.hpp"

namespace tolvia::domain::repository {
class PaymentRepository;
class ResidenceRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::application::payment {
class SettlePayment;
}

namespace tolvia::application::settlement {

inline constexpr std::size_t kSettleQueueSize = 300;
inline constexpr auto kSettleDeadline = std::chrono::seconds(120);
inline constexpr int kSettleChunkSize = 25;

struct BulkSettleResidence {
  std::string house_id;
  std::vector<std::string> months;  // "YYYY-MM", in request order
};

struct BulkSettleInput {
  std::string batch_id;  // empty: the run makes one (NewSettlementBatchID)
  std::string tenant_id;
  std::vector<BulkSettleResidence> residences;
  std::string description;
  std::string created_by;
};

// The run's events are a batch's (payment/batch_events.hpp): progress
// statuses "skipped", "failed", "settled".
using SettleProgressEvent = payment::BatchProgressEvent;
using SettleCompletedEvent = payment::BatchCompletedEvent;

struct SettleRun {
  payment::BatchEventQueue events;  // closed when the run ends
  base::CancelFunc cancel;
  std::string batch_id;  // the input's, or the one made for the run
};

class BulkSettlementUseCase {
 public:
  virtual ~BulkSettlementUseCase();
  virtual base::Result<SettleRun> Execute(const base::Context& ctx, const BulkSettleInput& in) = 0;
};

class BulkSettlePayments final : public BulkSettlementUseCase {
 public:
  // `settle_payment` may be absent: then no receipt is sent. Without the
  // residence repository no house is found: every month fails.
  BulkSettlePayments(std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
                     std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
                     std::shared_ptr<payment::SettlePayment> settle_payment);
  ~BulkSettlePayments() override;

  // Starts the run and returns at once; the error is always empty. The run's
  // context derives from `ctx` with a 120-second deadline.
  base::Result<SettleRun> Execute(const base::Context& ctx, const BulkSettleInput& in) override;

  // Ends every run and receipt task and waits for them.
  void Stop();
  // Waits until every run and receipt task has finished on its own.
  void WaitIdle() const { tasks_.WaitIdle(); }

 private:
  void Run(const base::Context& ctx, const payment::BatchEventQueue& queue, const BulkSettleInput& in);

  std::shared_ptr<domain::repository::PaymentRepository> payment_repo_;
  std::shared_ptr<domain::repository::ResidenceRepository> residence_repo_;
  std::shared_ptr<payment::SettlePayment> settle_payment_;
  payment::BackgroundTasks tasks_;
};

std::shared_ptr<BulkSettlePayments> NewBulkSettlePayments(
    std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
    std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
    std::shared_ptr<payment::SettlePayment> settle_payment);

// "STL-" and the current time as nanoseconds since 1970-01-01 UTC.
std::string NewSettlementBatchID();

// The chunks of a list sorted by house: whole houses, at most `limit`
// payments, except a house with more than `limit` alone in its chunk.
std::vector<std::vector<domain::entity::Payment>> GroupByHouse(const std::vector<domain::entity::Payment>& sorted,
                                                               int limit = kSettleChunkSize);

}  // namespace tolvia::application::settlement
