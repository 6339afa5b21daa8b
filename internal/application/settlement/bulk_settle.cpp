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
                                       std::shared_ptr<payment::SettlePayment> settle_payment)
    : payment_repo_(std::move(payment_repo)), settle_payment_(std::move(settle_payment)) {}

BulkSettlePayments::~BulkSettlePayments() { Stop(); }

void BulkSettlePayments::Stop() { tasks_.Stop(); }

std::vector<std::vector<entity::Payment>> GroupByHouse(const std::vector<entity::Payment>& sorted, int limit) {
  std::vector<std::vector<entity::Payment>> chunks;
  std::vector<entity::Payment> current;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t end = i;
    while (end < sorted.size() && sorted[end].HouseID() == sorted[i].HouseID()) ++end;
    const std::size_t house_count = end - i;
    if (!current.empty() && current.size() + house_count > static_cast<std::size_t>(limit)) {
      chunks.push_back(std::move(current));
      current.clear();
    }
    current.insert(current.end(), sorted.begin() + static_cast<long>(i), sorted.begin() + static_cast<long>(end));
    i = end;
  }
  if (!current.empty()) chunks.push_back(std::move(current));
  return chunks;
}

base::Result<SettleRun> BulkSettlePayments::Execute(const base::Context& ctx, const BulkSettleInput& in) {
  auto queue = std::make_shared<base::Channel<SettleEvent>>(kSettleQueueSize);
  auto [owned, release] = tasks_.Derive(ctx);
  auto [task_ctx, cancel_deadline] = base::WithTimeout(owned, kSettleDeadline);
  base::CancelFunc cancel = [release = release, cancel_deadline = cancel_deadline] {
    cancel_deadline();
    release();
  };
  auto input = std::make_shared<BulkSettleInput>(in);
  for (auto& r : input->residences) r.house_id = entity::NormalizeHouseID(r.house_id);
  const bool started = tasks_.Go([this, task_ctx = task_ctx, queue, cancel, input] {
    auto fault = [&](const std::string& what) {
      base::log::Default()->Error("bulk settle panicked", {{"panic", what}, {"batchID", input->batch_id}});
      payment::SendCompletion(task_ctx, queue,
                              SettleEvent{SettleCompletedEvent{input->batch_id, 0, 0, 0, {"error interno: " + what}}});
    };
    if (auto what = base::CatchAll([&] { Run(task_ctx, queue, *input); }, "unknown fault")) fault(*what);
    cancel();
    queue->Close();
  });
  if (!started) {
    (void)queue->TrySend(SettleEvent{SettleCompletedEvent{in.batch_id, 0, 0, 0, {"operación cancelada"}}});
    queue->Close();
  }
  return SettleRun{queue, cancel};
}

void BulkSettlePayments::Run(const base::Context& ctx, const SettleQueue& queue, const BulkSettleInput& in) {
  int total = 0;
  for (const auto& r : in.residences) total += static_cast<int>(r.months.size());

  std::mutex progress_mu;
  int completed = 0;
  auto inc = [&] {
    std::lock_guard lock(progress_mu);
    return ++completed;
  };
  auto offer = [&](const std::string& house, const std::string& month, std::string status, std::string error,
                   int count) {
    if (ctx.Done()) return;
    (void)queue->TrySend(SettleEvent{SettleProgressEvent{in.batch_id, house, month, std::move(status),
                                                         std::move(error), count, total}});
  };
  auto key_of = [](const std::string& house, const std::string& month) { return house + "/" + month; };

  int failed = 0, skipped = 0, succeeded = 0;
  std::vector<std::string> errors;
  auto fail = [&](const std::string& house, const std::string& month, const std::string& text) {
    ++failed;
    errors.push_back(key_of(house, month) + ": " + text);
    offer(house, month, "failed", text, inc());
  };

  // 1. Existence check: every real month asked, in one batched read.
  std::mutex existing_mu;
  std::map<std::string, std::set<std::string>> existing;
  std::map<std::string, base::Error> lookup_failed;
  std::vector<domain::repository::HouseMonth> keys;
  for (const auto& r : in.residences) {
    for (const auto& m : r.months) {
      if (base::ParseMonthKey(m)) keys.push_back({r.house_id, m});
    }
  }
  if (!keys.empty() && !ctx.Done()) {
    std::vector<domain::repository::PaymentLookup> stored;
    if (payment_repo_) {
      stored = payment_repo_->FindByResidencesAndMonths(ctx, in.tenant_id, keys);
    } else {
      stored.assign(keys.size(), {payment::ErrNoPaymentRepository(), std::nullopt});
    }
    {
      std::lock_guard lock(existing_mu);
      for (std::size_t k = 0; k < stored.size() && k < keys.size(); ++k) {
        if (stored[k].error) {
          lookup_failed.emplace(keys[k].house_id, stored[k].error);
        } else if (stored[k].payment) {
          existing[keys[k].house_id].insert(stored[k].payment->MonthPaid());
        }
      }
      for (const auto& house : lookup_failed) existing.erase(house.first);
    }
    for (const auto& r : in.residences) {
      std::vector<std::string> found;
      {
        std::lock_guard lock(existing_mu);
        auto it = existing.find(r.house_id);
        if (it == existing.end()) continue;
        for (const auto& m : r.months) {
          if (it->second.contains(m)) found.push_back(m);
        }
      }
      for (const auto& m : found) offer(r.house_id, m, "skipped", "", inc());
    }
  }

  // 2. Building, in request order.
  std::vector<entity::Payment> built;
  std::set<std::string> seen;
  for (const auto& r : in.residences) {
    for (const auto& month : r.months) {
      {
        std::lock_guard lock(existing_mu);
        if (auto it = existing.find(r.house_id); it != existing.end() && it->second.contains(month)) {
          ++skipped;
          continue;
        }
        if (auto it = lookup_failed.find(r.house_id); it != lookup_failed.end()) {
          const std::string text = it->second.Text();
          fail(r.house_id, month, text);
          continue;
        }
      }
      if (base::ParseMonthKey(month) && !seen.insert(key_of(r.house_id, month)).second) {
        fail(r.house_id, month, payment::RepeatedItemText(r.house_id, month));
        continue;
      }
      auto p = entity::NewSettledPayment(in.tenant_id, r.house_id, month, in.description, in.created_by);
      if (!p) {
        fail(r.house_id, month, p.error().Text());
        continue;
      }
      built.push_back(std::move(*p));
    }
  }
  std::stable_sort(built.begin(), built.end(),
                   [](const entity::Payment& a, const entity::Payment& b) { return a.HouseID() < b.HouseID(); });

  // 3-4. Chunks of whole houses, written with the conditional batch creation.
  std::vector<entity::Payment> written;
  for (const auto& chunk : GroupByHouse(built)) {
    if (ctx.Done()) {
      failed += static_cast<int>(chunk.size());
      errors.push_back("operación cancelada");
      break;
    }
    auto failures = payment_repo_ ? payment_repo_->BatchCreate(ctx, chunk)
                                  : base::Result<domain::repository::BatchFailures>(
                                        base::Fail(payment::ErrNoPaymentRepository()));
    for (std::size_t k = 0; k < chunk.size(); ++k) {
      const entity::Payment& p = chunk[k];
      if (!failures) {
        fail(p.HouseID(), p.MonthPaid(), failures.error().Text());
        continue;
      }
      if (auto it = failures->find(static_cast<int>(k)); it != failures->end()) {
        if (it->second.Code() == base::ErrorCode::kConflict) {
          // Stored meanwhile by someone else: that month is taken, not condoned.
          ++skipped;
          offer(p.HouseID(), p.MonthPaid(), "skipped", "", inc());
        } else {
          fail(p.HouseID(), p.MonthPaid(), it->second.Text());
        }
        continue;
      }
      ++succeeded;
      written.push_back(p);
      offer(p.HouseID(), p.MonthPaid(), "settled", "", inc());
    }
  }

  // 5. Completion.
  payment::SendCompletion(ctx, queue, SettleEvent{SettleCompletedEvent{in.batch_id, succeeded, failed, skipped, errors}});

  // 6. One consolidated receipt per house, for the payments stored, on a task
  // of its own that the run's end does not cancel (only the stop hook does).
  if (written.empty() || !settle_payment_) return;
  auto by_house = std::make_shared<std::vector<std::vector<entity::Payment>>>();
  for (auto& p : written) {
    if (by_house->empty() || by_house->back().front().HouseID() != p.HouseID()) by_house->emplace_back();
    by_house->back().push_back(std::move(p));
  }
  auto settle = settle_payment_;
  const base::Context root = tasks_.Detached(ctx);
  (void)tasks_.Go([settle, by_house, root] {
    for (const auto& payments : *by_house) {
      if (root.Done()) return;
      settle->SendConsolidatedReceipts(root, payments);
    }
  });
}

std::shared_ptr<BulkSettlePayments> NewBulkSettlePayments(
    std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
    std::shared_ptr<payment::SettlePayment> settle_payment) {
  return std::make_shared<BulkSettlePayments>(std::move(payment_repo), std::move(settle_payment));
}

}  // namespace tolvia::application::settlement
