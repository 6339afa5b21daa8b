#include "internal/application/settlement/bulk_settle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/base/log.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/payment_repository.hpp"

namespace tolvia::application::settlement {

namespace entity = domain::entity;

BulkSettlementUseCase::~BulkSettlementUseCase() = default;

BulkSettlePayments::BulkSettlePayments(std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
                                       std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
                                       std::shared_ptr<payment::SettlePayment> settle_payment)
    : payment_repo_(std::move(payment_repo)),
      residence_repo_(std::move(residence_repo)),
      settle_payment_(std::move(settle_payment)) {}

BulkSettlePayments::~BulkSettlePayments() { Stop(); }

void BulkSettlePayments::Stop() { tasks_.Stop(); }

std::vector<std::vector<entity::Payment>> GroupByHouse(const std::vector<entity::Payment>& sorted, int limit) {
  std::vector<std::string> houses;
  for (const auto& p : sorted) houses.push_back(p.HouseID());
  std::vector<std::vector<entity::Payment>> chunks;
  for (const auto& [begin, end] : payment::HouseChunks(houses, limit)) {
    chunks.emplace_back(sorted.begin() + static_cast<long>(begin), sorted.begin() + static_cast<long>(end));
  }
  return chunks;
}

std::string NewSettlementBatchID() { return "STL-" + std::to_string(base::UnixNanos(base::Now())); }

namespace {

// The run's events: one progress event per month, and the tally with one
// error line ("house/month: text") per failure.
class SettleReport final : public payment::BatchReport {
 public:
  SettleReport(const base::Context& ctx, payment::BatchEventQueue queue, const BulkSettleInput& in,
               const std::vector<payment::BatchKey>& keys)
      : ctx_(ctx), keys_(keys), events_(ctx, std::move(queue), in.batch_id, static_cast<int>(keys.size())) {}

  bool Stopped() const override { return ctx_.Done(); }
  void Failed(std::size_t i, payment::BatchStage stage, const base::Error& error, const entity::Payment*) override {
    // A house without a residence record comes without an error of its own.
    const std::string text =
        stage == payment::BatchStage::kResidence && !error ? payment::ErrResidenceNotFound().Text() : error.Text();
    events_.Failed(keys_[i].house_id, keys_[i].month, keys_[i].house_id + "/" + keys_[i].month + ": " + text, text);
  }
  void Skipped(std::size_t i) override { events_.Skipped(keys_[i].house_id, keys_[i].month); }
  void Written(std::size_t i, const entity::Payment&) override {
    events_.Written(keys_[i].house_id, keys_[i].month, "settled");
  }
  void Cancelled(std::size_t unsettled) override { events_.Cancelled(unsettled); }

  payment::BatchEvent Completion() const { return events_.Completion(); }

 private:
  const base::Context& ctx_;
  const std::vector<payment::BatchKey>& keys_;
  payment::BatchEvents events_;
};

}  // namespace

base::Result<SettleRun> BulkSettlePayments::Execute(const base::Context& ctx, const BulkSettleInput& in) {
  auto input = std::make_shared<BulkSettleInput>(in);
  if (input->batch_id.empty()) input->batch_id = NewSettlementBatchID();
  for (auto& r : input->residences) r.house_id = entity::NormalizeHouseID(r.house_id);
  const std::string batch_id = input->batch_id;
  auto task = payment::StartBatchTask<payment::BatchEvent>(
      tasks_, ctx, kSettleQueueSize, kSettleDeadline,
      [this, input](const base::Context& task_ctx, const payment::BatchEventQueue& queue) { Run(task_ctx, queue, *input); },
      "bulk settle panicked", {{"batchID", batch_id}},
      [batch_id](const std::string& what) { return payment::FaultedCompletion(batch_id, what); },
      payment::CancelledCompletion(batch_id, 0));
  return SettleRun{task.events, task.cancel, batch_id};
}

void BulkSettlePayments::Run(const base::Context& ctx, const payment::BatchEventQueue& queue,
                             const BulkSettleInput& in) {
  // The plan: every month of every house, in request order. Every month of a
  // house without a residence record fails (the houses read with one batched
  // lookup, before anything is written); the months stored are skipped; a
  // month listed twice fails in the builder, after the
  // existence check; the rest are written in chunks of whole houses, and a
  // payment stored meanwhile counts as skipped.
  payment::BatchPlan plan;
  for (const auto& r : in.residences) {
    for (const auto& m : r.months) plan.keys.push_back({r.house_id, m});
  }
  std::set<std::string> seen;
  plan.build = [&](std::size_t i, const payment::BatchFound&) -> base::Result<entity::Payment> {
    const payment::BatchKey& key = plan.keys[i];
    if (base::ParseMonthKey(key.month) && !seen.insert(key.house_id + "/" + key.month).second) {
      return base::Fail(payment::RepeatedItemText(key.house_id, key.month));
    }
    return entity::NewSettledPayment(in.tenant_id, key.house_id, key.month, in.description, in.created_by);
  };
  plan.options = {.read = payment::BatchRead::kFirst, .read_failure = payment::BatchReadFailure::kWholeHouse,
                  .residences = payment::BatchResidences::kRequiredFirst,
                  .write = {.chunk = kSettleChunkSize, .conflict = payment::BatchConflict::kSkips,
                            .stop_at = payment::StopAt::kEachChunk}};
  SettleReport report(ctx, queue, in, plan.keys);
  std::vector<payment::BatchWritten> written = payment::BatchRun(payment_repo_, residence_repo_).Run(ctx, in.tenant_id, plan, report);

  payment::SendCompletion(ctx, queue, report.Completion());

  // One consolidated receipt per house, for the payments stored, on a task
  // of its own that the run's end does not cancel (only the stop hook does).
  // The residences read for the run go with them; the receipts leave together.
  if (written.empty() || !settle_payment_) return;
  auto by_house = std::make_shared<std::vector<payment::SettlePayment::SettledHouse>>();
  auto unread = std::make_shared<std::vector<std::vector<entity::Payment>>>();
  for (auto& w : written) {
    if (!w.residence) {
      // Not read with the run (no residence repository to require it).
      if (unread->empty() || unread->back().front().HouseID() != w.payment.HouseID()) unread->emplace_back();
      unread->back().push_back(std::move(w.payment));
      continue;
    }
    if (by_house->empty() || by_house->back().payments.front().HouseID() != w.payment.HouseID()) {
      by_house->push_back({{}, std::move(*w.residence)});
    }
    by_house->back().payments.push_back(std::move(w.payment));
  }
  auto settle = settle_payment_;
  const base::Context root = tasks_.Detached(ctx);
  (void)tasks_.Go([settle, by_house, unread, root] {
    if (root.Done()) return;
    settle->SendHouseReceipts(root, *by_house);
    for (const auto& payments : *unread) {
      if (root.Done()) return;
      settle->SendConsolidatedReceipts(root, payments);
    }
  });
}

std::shared_ptr<BulkSettlePayments> NewBulkSettlePayments(
    std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
    std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
    std::shared_ptr<payment::SettlePayment> settle_payment) {
  return std::make_shared<BulkSettlePayments>(std::move(payment_repo), std::move(residence_repo),
                                              std::move(settle_payment));
}

}  // namespace tolvia::application::settlement
