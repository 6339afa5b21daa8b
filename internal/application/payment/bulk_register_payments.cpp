/*
 * Registers many single payments at once, either inside the call or in a background task that
 * reports through an event queue. Both roads build the same plan of keys, item check and item
 * builder, hand it to BatchRun, and differ in how they read and in the report that hears the
 * fates: one fills a result, the other sends events. The payments that come back as written are
 * then turned into receipts, and the background road borrows the synchronous use case to send
 * them. Plans and reports refer to the caller's input list, which must outlive the run.
 */
#include "internal/application/payment/bulk_register_payments.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "internal/application/payment/parallel.hpp"
#include "internal/application/payment/receipts.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/base/log.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

// Built on first use and kept for the life of the program, so the reference can be held freely and
// does not depend on the order in which static objects are set up.
const base::Error& ErrInvalidBulkItem() {
  static const base::Error err = base::Error::New(base::Invalid("payments"), "invalid bulk payment item");
  return err;
}

const base::Error& ErrEmptyBulkList() {
  static const base::Error err = base::Error::New(base::Invalid("payments"), "bulk payment list cannot be empty");
  return err;
}

std::string RepeatedItemText(std::string_view house_id, std::string_view month) {
  return fmt::format("month {} repeated for {} in this request", month, house_id);
}

// Takes the month first, while RepeatedItemText takes the house first. Both parameters are string
// views, so swapped arguments would still compile.
std::string AlreadyPaidText(std::string_view month, std::string_view house_id) {
  return fmt::format("month {} already paid for {}", month, house_id);
}

namespace {

// The key of a payment (one per house and month), with the house as the store
// keeps it, so that "A-12" and "A12" name the same payment.
std::string PaymentKey(std::string_view house_id, std::string_view month) {
  // Only the house is normalised; the month goes in as sent, which is enough because the item
  // check has parsed it as a real month before it asks for the key.
  return entity::NormalizeHouseID(house_id) + "/" + std::string(month);
}

// The plan of a bulk registration, its item check (the fields, the amount's
// bound, a real month, no repeat of an earlier item's house and month) and its
// item builder (a confirmed payment under "PAGO-UNICO", dated now), read and
// written as `options` say.
BatchPlan BulkPlan(const std::string& tenant_id, const std::vector<BulkPaymentInput>& inputs, BatchOptions options) {
  // The check and the builder keep a reference to `inputs`, so the list must live until the run is
  // over; the tenant is copied into the builder.
  BatchPlan plan;
  plan.options = options;
  // Every input gets a key, even one the check will refuse, because item i of the plan must be
  // inputs[i].
  for (const auto& in : inputs) plan.keys.push_back({in.house_id, in.month_paid});
  // Shared, so that copies of the check work on one set: the synchronous road copies this check
  // into a wrapper of its own. The set belongs to one plan, so a plan serves a single run; on a
  // second one every valid item would count as repeated.
  auto seen = std::make_shared<std::set<std::string>>();
  plan.check = [&inputs, seen](std::size_t i) -> base::Error {
    const BulkPaymentInput& in = inputs[i];
    if (in.house_id.empty() || in.amount_cents <= 0 || in.month_paid.empty()) return ErrInvalidBulkItem();
    if (auto limit = domain::vo::CheckAmountLimit(in.amount_cents); !limit) return limit.error();
    if (!base::ParseMonthKey(in.month_paid)) return ErrInvalidMonthPaid();
    // Last on purpose: an item refused above does not claim its key. If item 0 has amount 0 and
    // item 1 pays the same house and month with 3000, item 1 passes. Once an item has claimed the
    // key, later ones with it fail, even if the first is then skipped or fails.
    if (!seen->insert(PaymentKey(in.house_id, in.month_paid)).second) {
      return base::Error::New(RepeatedItemText(in.house_id, in.month_paid));
    }
    return {};
  };
  plan.build = [&inputs, tenant_id](std::size_t i, const BatchFound&) {
    const BulkPaymentInput& in = inputs[i];
    return CreateAndConfirmPayment(tenant_id, in.house_id, in.amount_cents, in.month_paid, kSinglePaymentBatchID,
                                   base::Time{}, in.created_by);
  };
  return plan;
}

// The call's answer: one item per failure (those before the write in input
// order, then the write's), one skip reason per stored month.
class ResultReport final : public BatchReport {
 public:
  // Keeps references to both arguments; `result` is complete only after Finish.
  ResultReport(const std::vector<BulkPaymentInput>& inputs, BatchResult& result) : inputs_(inputs), result_(result) {}

  void Failed(std::size_t i, BatchStage stage, const base::Error& error, const entity::Payment*) override {
    const int index = static_cast<int>(i);
    // Write failures are held apart because Finish puts them after all the others, unsorted.
    if (stage == BatchStage::kWrite) {
      written_failures_.push_back(FailureItem(index, error));
    } else if (stage == BatchStage::kResidence && !error) {
      // An empty error at this stage means that the house has no record, and that gets its own
      // kind of item. With an error set the read itself failed, and the branch below passes that
      // error on.
      before_.push_back(ResidenceMissingItem(index, inputs_[i].house_id));
    } else {
      before_.push_back(FailureItem(index, error));
    }
  }
  void Skipped(std::size_t i) override {
    // Skips go straight into the result in the order they are told. They are not failures, so they
    // count neither in items nor in failed.
    result_.skip_reasons.push_back(SkipReason{static_cast<int>(i), AlreadyPaidText(inputs_[i].month_paid, inputs_[i].house_id)});
    ++result_.skipped;
  }
  void Written(std::size_t, const entity::Payment&) override { ++result_.succeeded; }
  // Nothing to record: this report keeps the default stop check, which answers false.
  void Cancelled(std::size_t) override {}

  // To be called once, after the run. The run tells failures step by step, so a refusal of item 3
  // can arrive before the missing residence of item 1; sorting by index puts 1 before 3. A write
  // failure of item 0 would still come after both.
  void Finish() {
    std::stable_sort(before_.begin(), before_.end(),
                     [](const BatchItemResult& a, const BatchItemResult& b) { return a.index < b.index; });
    result_.items = std::move(before_);
    for (auto& item : written_failures_) result_.items.push_back(std::move(item));
    // Each failure left exactly one item, so the size of the list is the count.
    result_.failed = static_cast<int>(result_.items.size());
  }

 private:
  const std::vector<BulkPaymentInput>& inputs_;
  BatchResult& result_;
  std::vector<BatchItemResult> before_;
  std::vector<BatchItemResult> written_failures_;
};

// The background run's events: one progress event per item step, and the
// tally with one error line per failure.
class EventReport final : public BatchReport {
 public:
  EventReport(const base::Context& ctx, BatchEventQueue queue, std::string batch_id,
              const std::vector<BulkPaymentInput>& inputs)
      : ctx_(ctx), inputs_(inputs),
        events_(ctx, std::move(queue), std::move(batch_id), static_cast<int>(inputs.size())) {}

  // The context ends with the batch's deadline, its cancel function or the stop hook. The plan
  // keeps the default StopAt::kEachItem, so this is asked before each item's check.
  bool Stopped() const override { return ctx_.Done(); }
  void Checked(std::size_t i) override { events_.Step(inputs_[i].house_id, inputs_[i].month_paid, "processing"); }
  void Failed(std::size_t i, BatchStage stage, const base::Error& error, const entity::Payment* payment) override {
    const BulkPaymentInput& in = inputs_[i];
    // Each failure has two texts: the bare error for the item's event, and a line for the tally
    // that also names the house and, from the build step on, the month.
    std::string event_error = error.Text();
    std::string line;
    switch (stage) {
      case BatchStage::kCheck:
      case BatchStage::kRead:
        line = fmt::format("{}: {}", in.house_id, error.Text());
        break;
      case BatchStage::kResidence:
        line = error ? fmt::format("{}: {}", in.house_id, error.Text())
                     : fmt::format("{}: residence not found", in.house_id);
        // The event says this even when the residence could not be read; the read's error then
        // appears in the line alone.
        event_error = "residence not found";
        break;
      case BatchStage::kBuild:
        line = fmt::format("{}/{}: {}", in.house_id, in.month_paid, error.Text());
        break;
      case BatchStage::kWrite:
        // Only this stage may use `payment`, since a write failure is the one that comes with it.
        // The line shows the house as the payment holds it, not as it was sent.
        line = fmt::format("{}/{}: {}", payment->HouseID(), payment->MonthPaid(), error.Text());
        break;
    }
    events_.Failed(in.house_id, in.month_paid, std::move(line), std::move(event_error));
  }
  void Skipped(std::size_t i) override { events_.Skipped(inputs_[i].house_id, inputs_[i].month_paid); }
  void Written(std::size_t i, const entity::Payment&) override {
    events_.Written(inputs_[i].house_id, inputs_[i].month_paid, "registered");
  }
  void Cancelled(std::size_t unsettled) override {
    events_.Cancelled(unsettled);
    // Run looks at this flag to choose the context on which the completion is sent.
    cancelled_ = true;
  }

  bool WasCancelled() const { return cancelled_; }
  BatchEvent Completion() const { return events_.Completion(); }

 private:
  const base::Context& ctx_;
  const std::vector<BulkPaymentInput>& inputs_;
  BatchEvents events_;
  bool cancelled_ = false;
};

}  // namespace

BulkRegisterPaymentsUseCase::~BulkRegisterPaymentsUseCase() = default;
BulkRegisterPaymentsAsyncUseCase::~BulkRegisterPaymentsAsyncUseCase() = default;

// ---- Inside the call --------------------------------------------------------------

BulkRegisterPayments::BulkRegisterPayments(ReceiptDeps deps) : deps_(std::move(deps)) {}

BatchResult BulkRegisterPayments::Execute(const base::Context& ctx, const std::string& tenant_id,
                                          const std::vector<BulkPaymentInput>& inputs) {
  BatchResult result;
  // Answers an empty list with one failure at index 0 and leaves total alone. The return also
  // protects inputs.front() below.
  if (inputs.empty()) {
    result.failed = 1;
    result.items.push_back(FailureItem(0, ErrEmptyBulkList()));
    return result;
  }
  result.total = static_cast<int>(inputs.size());
  result.created_by = inputs.front().created_by;

  // Inside the call only the items that pass their check are read.
  BatchPlan plan = BulkPlan(tenant_id, inputs, {.residences = BatchResidences::kRequired});
  // Wraps the plan's own check, which is copied into the capture before the assignment replaces
  // it. The item's fields are judged first, so a bad item gets its own error and only a valid one
  // is failed for a missing repository.
  plan.check = [check = plan.check, this](std::size_t i) -> base::Error {
    if (base::Error err = check(i)) return err;
    if (!deps_.payments || !deps_.residences) return ErrNoPaymentRepository();
    return {};
  };
  ResultReport report(inputs, result);
  std::vector<BatchWritten> written = BatchRun(deps_.payments, deps_.residences).Run(ctx, tenant_id, plan, report);
  // Must come before the result is returned: until then the failures sit in the report and
  // result.failed is not set.
  report.Finish();
  if (!written.empty() && deps_.sender) {
    std::vector<WrittenPayment> receipts;
    // The residence can be dereferenced because the plan asks for kRequired, which lets no item
    // without one reach the write. With kNone this would read an empty optional.
    for (auto& w : written) receipts.emplace_back(std::move(w.payment), std::move(*w.residence));
    auto [receipt_ctx, done] = ReceiptContext(ctx);
    // The tenant's name is fetched once for the whole batch. The counts are already final, and
    // SendReceipts returns nothing, so a receipt that fails does not change the answer.
    SendReceipts(receipt_ctx, receipts, TenantName(receipt_ctx, tenant_id));
    done();
  }
  return result;
}

// Used by both roads: with the whole batch inside the call, and with one group at a time, from
// several threads, in the background. It is const and keeps its list local.
void BulkRegisterPayments::SendReceipts(const base::Context& ctx, const std::vector<WrittenPayment>& written,
                                        const std::string& tenant_name) const {
  std::vector<ReceiptPost::Single> receipts;
  receipts.reserve(written.size());
  for (const auto& [payment, home] : written) {
    ports::ReceiptData data = ReceiptFor(tenant_name, payment, home);
    data.amount = payment.Amount();
    data.is_settled = false;
    receipts.push_back({payment.TenantID(), payment.HouseID(), {home.ContactEmail(), std::move(data)}});
  }
  ReceiptPost(deps_.sender, deps_.notifications).Send(ctx, receipts, "failed to send bulk receipt via SQS");
}

std::string BulkRegisterPayments::TenantName(const base::Context& ctx, std::string_view tenant_id) const {
  return FetchTenantName(ctx, deps_.tenants.get(), tenant_id);
}

std::shared_ptr<BulkRegisterPayments> NewBulkRegisterPayments(ReceiptDeps deps) {
  return std::make_shared<BulkRegisterPayments>(std::move(deps));
}

// ---- In the background ------------------------------------------------------------

BulkRegisterPaymentsAsync::BulkRegisterPaymentsAsync(std::shared_ptr<BulkRegisterPayments> sync_uc,
                                                     PaymentRepositoryPtr payment_repo,
                                                     ResidenceRepositoryPtr residence_repo)
    : sync_uc_(std::move(sync_uc)), payment_repo_(std::move(payment_repo)), residence_repo_(std::move(residence_repo)) {}

// Running tasks use `this` and its members, so they have to be stopped before the members go. Stop
// may already have been called by the owner, so it must bear a second call.
BulkRegisterPaymentsAsync::~BulkRegisterPaymentsAsync() { Stop(); }

void BulkRegisterPaymentsAsync::Stop() { tasks_.Stop(); }

base::Result<BulkPaymentRun> BulkRegisterPaymentsAsync::Execute(const base::Context& ctx, const std::string& tenant_id,
                                                                const std::vector<BulkPaymentInput>& inputs,
                                                                const std::string& batch_id) {
  // The task outlives this call, so it needs its own copy of the list. The shared pointer captured
  // below keeps that copy alive for the plan and the report, which only refer to it.
  auto items = std::make_shared<const std::vector<BulkPaymentInput>>(inputs);
  auto task = StartBatchTask<BatchEvent>(
      tasks_, ctx, kBulkPaymentQueueSize, kBulkPaymentDeadline,
      [this, batch_id, tenant_id, items](const base::Context& task_ctx, const BatchEventQueue& queue) {
        Run(task_ctx, queue, batch_id, tenant_id, *items);
      },
      "bulk payment panicked", {}, [batch_id](const std::string& what) { return FaultedCompletion(batch_id, what); },
      CancelledCompletion(batch_id, static_cast<int>(inputs.size())));
  return BulkPaymentRun{task.events, task.cancel};
}

void BulkRegisterPaymentsAsync::Run(const base::Context& ctx, const BatchEventQueue& queue, const std::string& batch_id,
                                    const std::string& tenant_id, const std::vector<BulkPaymentInput>& inputs) {
  // In the background every real month asked is read first, and a house whose
  // months cannot be read fails whole.
  BatchPlan plan = BulkPlan(tenant_id, inputs,
                            {.read = BatchRead::kFirst, .read_failure = BatchReadFailure::kWholeHouse,
                             .residences = BatchResidences::kRequired});
  EventReport report(ctx, queue, batch_id, inputs);
  std::vector<BatchWritten> written = BatchRun(payment_repo_, residence_repo_).Run(ctx, tenant_id, plan, report);
  // A stop in the check pass leaves `written` empty, so returning here drops no receipt. `ctx` has
  // already ended, and on it the completion would go only if the queue had room at once.
  if (report.WasCancelled()) {
    // Waits for room until the stop hook, whatever the run's own deadline.
    SendCompletion(tasks_.Root(), queue, report.Completion());
    return;
  }
  std::vector<BulkRegisterPayments::WrittenPayment> receipts;
  for (auto& w : written) receipts.emplace_back(std::move(w.payment), std::move(*w.residence));
  // Started before the completion is sent, because that send can wait on a full queue and the
  // receipts should not depend on how fast the caller reads.
  if (!receipts.empty()) StartReceipts(ctx, std::move(receipts), tenant_id);
  SendCompletion(ctx, queue, report.Completion());
}

void BulkRegisterPaymentsAsync::StartReceipts(const base::Context& run_ctx,
                                              std::vector<BulkRegisterPayments::WrittenPayment> written,
                                              std::string tenant_id) {
  if (!sync_uc_ || !sync_uc_->HasSender()) return;
  // Groups of receipts that the queue takes in one batch call each.
  auto groups = std::make_shared<std::vector<std::vector<BulkRegisterPayments::WrittenPayment>>>();
  for (auto& w : written) {
    // Opens a new group when there is none yet or the last one is full; back() on an empty list
    // would be undefined. With a batch of 10, for example, 23 payments would make groups of 10, 10
    // and 3.
    if (groups->empty() || groups->back().size() == static_cast<std::size_t>(kBulkReceiptBatch)) groups->emplace_back();
    groups->back().push_back(std::move(w));
  }
  // The task holds its own pointers to the use case and the groups, so it needs nothing from
  // `this`. The result of Go is ignored: after the stop hook nothing starts and these receipts are
  // not sent.
  auto sync_uc = sync_uc_;
  // Receipts are tied neither to the batch's context nor to its deadline; only
  // the stop hook ends them.
  const base::Context ctx = tasks_.Detached(run_ctx);
  (void)tasks_.Go([groups, sync_uc, ctx, tenant_id] {
    // Looked up inside the task, once for all groups, so that the batch's completion does not wait
    // for it. The lambda below refers to this local, so the loop must finish before the task
    // returns.
    const std::string name = sync_uc->TenantName(ctx, tenant_id);
    ForEachLimited(static_cast<int>(groups->size()), kBulkReceiptSenders,
                   [&](int i) { sync_uc->SendReceipts(ctx, (*groups)[i], name); }, "bulk receipt failed");
  });
}

std::shared_ptr<BulkRegisterPaymentsAsync> NewBulkRegisterPaymentsAsync(std::shared_ptr<BulkRegisterPayments> sync_uc,
                                                                        PaymentRepositoryPtr payment_repo,
                                                                        ResidenceRepositoryPtr residence_repo) {
  return std::make_shared<BulkRegisterPaymentsAsync>(std::move(sync_uc), std::move(payment_repo),
                                                     std::move(residence_repo));
}

// Made from the clock alone, in nanoseconds, without asking the store.
std::string NewBulkPaymentBatchID() { return "PAY-" + std::to_string(base::UnixNanos(base::Now())); }

base::Result<BulkStart> StartBulkRegistration(const base::Context& ctx, BulkRegisterPaymentsUseCase* sync,
                                              BulkRegisterPaymentsAsyncUseCase* async, const std::string& tenant_id,
                                              const std::vector<BulkPaymentInput>& inputs, const base::Error& missing) {
  BulkStart start;
  // No item or one is answered inside the call, two or more go to the background. An empty list
  // therefore takes the synchronous road and comes back as a result with one failure, not as an
  // error.
  if (inputs.size() < 2) {
    if (!sync) return base::Fail(missing);
    start.result = sync->Execute(ctx, tenant_id, inputs);
    return start;
  }
  // Only the use case that the size of the list calls for has to be present; a single payment
  // works without the background one.
  if (!async) return base::Fail(missing);
  // Created here and stored in the answer, so the caller holds the same ID that the background
  // events are given.
  start.batch_id = NewBulkPaymentBatchID();
  TOLVIA_TRY_ASSIGN(start.run, async->Execute(ctx, tenant_id, inputs, start.batch_id));
  return start;
}

}  // namespace tolvia::application::payment
