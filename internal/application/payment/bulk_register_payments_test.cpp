/*
 * Exercises bulk registration, both inside the call and in the background, against fakes. The
 * fixture hands the same fakes to the use cases it builds, so a test can plant stored payments or
 * faults, run a batch and then look at what was written, sent and logged. Background runs are
 * judged by their events: the queue is drained until it closes, and the last event must be the
 * tally.
 */
#include "internal/application/payment/bulk_register_payments.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "internal/testsupport/fake/conditional_payment_repo.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/base/log.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;

class BulkRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tenants_->Put(entity::ReconstructTenant("t-1", "Villa Verde", 5, 3, "", ""));
    for (const char* house : {"A1", "A2", "A3", "B1"}) AddResidence(house);
  }
  void AddResidence(const std::string& house) {
    auto r = entity::NewResidence("t-1", house, "Ana Pérez", "owner-" + house + "@example.com",
                                  domain::vo::MoneyFromCents(5000), "");
    ASSERT_TRUE(r) << r.error().Text();
    residences_->Put(*r);
  }
  // NewPayment supplies the identifier and date; the payment is then rebuilt so that a test can
  // choose its status. The 100-cent amount differs from Item's 5000, which shows later whether a
  // stored payment was overwritten.
  void Store(const std::string& house, const std::string& month, const entity::PaymentStatus& status) {
    auto p = entity::NewPayment("t-1", house, domain::vo::MoneyFromCents(100), month);
    ASSERT_TRUE(p);
    payments_->Put(entity::ReconstructPayment(p->PaymentID(), "t-1", p->HouseID(), p->Amount(), month,
                                              p->DateLogged(), status, "", ""));
  }
  static BulkPaymentInput Item(std::string house, std::string month, std::int64_t amount = 5000) {
    return BulkPaymentInput{"t-1", std::move(house), amount, std::move(month), "tesorera@example.com"};
  }
  std::shared_ptr<BulkRegisterPayments> Sync() {
    return NewBulkRegisterPayments({payments_, residences_, tenants_, sender_, notifications_});
  }
  // Runs a background batch to its end and answers every event.
  std::vector<BatchEvent> RunAsync(const std::vector<BulkPaymentInput>& items,
                                         base::Context ctx = base::Background()) {
    auto uc = NewBulkRegisterPaymentsAsync(Sync(), payments_, residences_);
    auto run = uc->Execute(ctx, "t-1", items, "PAY-1");
    EXPECT_TRUE(run);
    // Receive answers empty once the queue is closed and drained, which ends the loop; a run that
    // left its queue open would hang the test.
    std::vector<BatchEvent> events;
    while (auto e = run->events->Receive()) events.push_back(*e);
    run->cancel();
    // WaitIdle comes before Stop so that receipt tasks finish by themselves; Stop first would end
    // them and the receipt counts could fall short.
    uc->WaitIdle();
    uc->Stop();  // waits for the receipt senders
    return events;
  }
  static BulkPaymentCompletedEvent Completion(const std::vector<BatchEvent>& events) {
    EXPECT_FALSE(events.empty());
    // An empty list or a different last event is recorded as a failure but still yields a default
    // tally, so the caller's checks can go on.
    const auto* done = events.empty() ? nullptr : std::get_if<BulkPaymentCompletedEvent>(&events.back());
    EXPECT_NE(done, nullptr) << "the last event is the completion";
    return done ? *done : BulkPaymentCompletedEvent{};
  }
  // The final status of each item, in event order.
  static std::vector<std::string> Final(const std::vector<BatchEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
      // Gives strings such as "A2/2024-02=skipped" or "Z9/2024-03=failed:residence not found".
      if (const auto* p = std::get_if<BulkPaymentProgressEvent>(&e); p && p->status != "processing") {
        out.push_back(p->residence_id + "/" + p->month_paid + "=" + p->status + (p->error.empty() ? "" : ":" + p->error));
      }
    }
    return out;
  }

  base::Context ctx_ = base::Background();
  std::shared_ptr<testsupport::fake::ConditionalPaymentRepo> payments_ = std::make_shared<testsupport::fake::ConditionalPaymentRepo>();
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::NotificationRepo> notifications_ = std::make_shared<testsupport::fake::NotificationRepo>();
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
};

TEST_F(BulkRegisterTest, SyncRunReportsEveryFailureAndSkipAndWritesTheRest) {
  EXPECT_EQ(Sync()->Execute(ctx_, "t-1", {}).items.at(0).error, "bulk payment list cannot be empty");

  Store("A2", "2024-03", entity::kPaymentStatusSettled);
  // By index: 0 is written, 1 has a zero amount, 2 has month 13, 3 repeats index 0, 4 is already
  // paid and 5 names an unknown house. That makes 1 written + 1 skipped + 4 failed = 6.
  BatchResult r = Sync()->Execute(ctx_, "t-1",
                                  {Item("A1", "2024-03"), Item("A1", "2024-03", 0), Item("A1", "2024-13"),
                                   Item("A-1", "2024-03"), Item("A2", "2024-03"), Item("Z9", "2024-03")});
  EXPECT_EQ(r.total, 6);
  EXPECT_EQ(r.succeeded, 1);
  EXPECT_EQ(r.skipped, 1);
  ASSERT_EQ(r.skip_reasons.size(), 1u);
  EXPECT_EQ(r.skip_reasons[0].index, 4);
  EXPECT_EQ(r.skip_reasons[0].reason, "month 2024-03 already paid for A2");
  ASSERT_EQ(r.items.size(), 4u);
  EXPECT_EQ(r.failed, 4);
  EXPECT_EQ(r.items[0].error, "invalid bulk payment item");
  EXPECT_EQ(r.items[1].error, "month paid must be in YYYY-MM format");
  EXPECT_EQ(r.items[2].index, 3);
  // A-1 counts as the same house as A1 when repeats are looked for, yet the text keeps the
  // spelling that was sent.
  EXPECT_EQ(r.items[2].error, "month 2024-03 repeated for A-1 in this request");
  EXPECT_EQ(r.items[3].error, "residence not found: Z9");
  std::vector<base::ErrorCode> codes;
  for (const auto& i : r.items) codes.push_back(i.code);
  EXPECT_EQ(codes, (std::vector{base::ErrorCode::kValidation, base::ErrorCode::kValidation, base::ErrorCode::kInternal,
                                base::ErrorCode::kNotFound}));
  EXPECT_EQ(r.created_by, "tesorera@example.com");
  ASSERT_EQ(sender_->receipts.size(), 1u);
  EXPECT_EQ(sender_->receipts[0].data.house_id, "A1");
  EXPECT_EQ(sender_->receipts[0].data.tenant_name, "Villa Verde");
  EXPECT_EQ(notifications_->Created().size(), 1u);
}

TEST_F(BulkRegisterTest, SyncPaymentStoredAtWriteTimeFailsWithTheConflictAndGetsNoReceipt) {
  // The hook stores the payment after the run has checked what exists and before it writes. Stored
  // any earlier it would be a skip, as A2 is in the test above.
  payments_->before_batch = [this] { Store("A1", "2024-05", entity::kPaymentStatusConfirmed); };
  BatchResult r = Sync()->Execute(ctx_, "t-1", {Item("A1", "2024-05")});
  EXPECT_EQ(r.succeeded, 0);
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].error, "dynamodb: conflict: payment already exists");
  EXPECT_EQ(r.items[0].code, base::ErrorCode::kConflict);
  EXPECT_TRUE(sender_->receipts.empty());
  auto kept = payments_->FindByResidenceAndMonth(ctx_, "t-1", "A1", "2024-05");
  ASSERT_TRUE(kept && kept->has_value());
  EXPECT_EQ((*kept)->Amount().Cents(), 100) << "the stored payment is not replaced";
}

TEST_F(BulkRegisterTest, BackgroundRunReportsEachItemOnceAndTheTallyAddsUp) {
  // A pending payment also blocks its month: the item is skipped, not replaced.
  Store("A2", "2024-02", entity::kPaymentStatusPending);
  payments_->before_batch = [this] { Store("A3", "2024-03", entity::kPaymentStatusConfirmed); };
  // Indexes 0 and 7 are written, 1 is skipped, 3 to 6 fail before the write and 2 fails in it: 2 +
  // 1 + 5 = 8.
  const std::vector<BulkPaymentInput> items = {Item("A1", "2024-03"), Item("A2", "2024-02"), Item("A3", "2024-03"),
                                               Item("A1", "2024-03"), Item("", "2024-03"), Item("B1", "2024-00"),
                                               Item("Z9", "2024-03"), Item("B1", "2024-04")};
  auto events = RunAsync(items);
  auto done = Completion(events);
  EXPECT_EQ(done.batch_id, "PAY-1");
  EXPECT_EQ(done.succeeded, 2);
  EXPECT_EQ(done.skipped, 1);
  EXPECT_EQ(done.failed, 5);
  EXPECT_EQ(done.succeeded + done.failed + done.skipped, static_cast<int>(items.size()));
  // The conflict comes last because it is found at the write, and it is labelled house/month where
  // the earlier failures carry the house alone.
  EXPECT_EQ(done.errors, (std::vector<std::string>{
                             "A1: month 2024-03 repeated for A1 in this request",
                             ": invalid bulk payment item",
                             "B1: month paid must be in YYYY-MM format",
                             "Z9: residence not found",
                             "A3/2024-03: dynamodb: conflict: payment already exists",
                         }));
  // Items settled without a write are reported first, in list order (1, 3, 4, 5, 6); those sent to
  // the store follow (0, 2, 7).
  EXPECT_EQ(Final(events), (std::vector<std::string>{
                               "A2/2024-02=skipped",
                               "A1/2024-03=failed:month 2024-03 repeated for A1 in this request",
                               "/2024-03=failed:invalid bulk payment item",
                               "B1/2024-00=failed:month paid must be in YYYY-MM format",
                               "Z9/2024-03=failed:residence not found",
                               "A1/2024-03=registered",
                               "A3/2024-03=failed:dynamodb: conflict: payment already exists",
                               "B1/2024-04=registered",
                           }));
  // Every event counts the items settled so far, ends at the total, and a
  // written item was "processing" first.
  int last = 0;
  bool a1_processing = false;
  for (const auto& e : events) {
    const auto* p = std::get_if<BulkPaymentProgressEvent>(&e);
    if (!p) continue;
    EXPECT_EQ(p->total, 8);
    EXPECT_GE(p->completed, last);
    last = p->completed;
    if (p->residence_id == "A1" && p->status == "processing") a1_processing = true;
  }
  EXPECT_EQ(last, 8);
  EXPECT_TRUE(a1_processing);
  // The pre-check read the real months asked, all in one batched read.
  EXPECT_EQ(payments_->batched_lookups, 1);
  // B1/2024-00 is left out because its month is not real. The repeat and the empty house are still
  // asked for, so this read does not depend on the item check.
  EXPECT_EQ(payments_->batched_months,
            (std::vector<std::string>{"A1/2024-03", "A2/2024-02", "A3/2024-03", "A1/2024-03", "/2024-03",
                                      "Z9/2024-03", "B1/2024-04"}));
  EXPECT_EQ(payments_->batch_calls, 1);
  // Receipts for the two written payments only.
  ASSERT_EQ(sender_->receipts.size(), 2u);
  for (const auto& s : sender_->receipts) EXPECT_NE(s.data.house_id, "A3");
  // The run's PAY-1 appears in the events, not on the stored payment.
  for (const auto& p : payments_->All()) {
    if (p.HouseID() == "A1") {
      EXPECT_EQ(p.BatchID(), "PAGO-UNICO");
    }
  }
}

TEST_F(BulkRegisterTest, BackgroundRunEndsEarlyWhenCancelledOrFaulted) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Cancelled before the run starts, so both items count as failed while the error list holds a
  // single line for the whole batch.
  cancel();
  auto cancelled = Completion(RunAsync({Item("A1", "2024-03"), Item("A2", "2024-03")}, ctx));
  EXPECT_EQ(cancelled.succeeded, 0);
  EXPECT_EQ(cancelled.failed, 2);
  EXPECT_EQ(cancelled.errors, (std::vector<std::string>{"operación cancelada"}));
  EXPECT_TRUE(payments_->All().empty());

  base::log::ScopedCapture capture;
  payments_->throw_on_batch = true;
  auto faulted = Completion(RunAsync({Item("A1", "2024-03"), Item("A2", "2024-03")}));
  EXPECT_EQ(faulted.batch_id, "PAY-1");
  // A fault ends the run with a tally of zeros, so here the counts do not add up to the two items;
  // the error line tells what happened.
  EXPECT_EQ(faulted.succeeded + faulted.failed + faulted.skipped, 0);
  EXPECT_EQ(faulted.errors, (std::vector<std::string>{"error interno: boom"}));
  EXPECT_EQ(capture.sink().Find("bulk payment panicked").size(), 1u);
}

TEST_F(BulkRegisterTest, StopEndsARunningBatchAndWaitsForIt) {
  // The long lookup keeps the run busy while Stop is called, and 60 seconds stays below the run's
  // 120-second deadline, so the deadline is not what ends it.
  payments_->lookup_delay = std::chrono::seconds(60);
  auto uc = NewBulkRegisterPaymentsAsync(Sync(), payments_, residences_);
  auto run = uc->Execute(ctx_, "t-1", {Item("A1", "2024-03"), Item("A2", "2024-03")}, "PAY-2");
  ASSERT_TRUE(run);
  // The reader owns a copy of the queue handle and leaves when the queue closes; join would hang
  // if Stop left it open.
  std::thread reader([events = run->events] { while (events->Receive()) {} });
  uc->Stop();
  reader.join();
  EXPECT_TRUE(run->events->Closed());
  EXPECT_TRUE(payments_->All().empty());
  // After Stop nothing starts: the run ends at once with its cancellation.
  auto late = uc->Execute(ctx_, "t-1", {Item("A1", "2024-03"), Item("A2", "2024-03")}, "PAY-3");
  ASSERT_TRUE(late);
  auto last = late->events->Receive();
  ASSERT_TRUE(last);
  // std::get throws on another event type, so this also proves that no progress event came first.
  EXPECT_EQ(std::get<BulkPaymentCompletedEvent>(*last).errors, (std::vector<std::string>{"operación cancelada"}));
}

}  // namespace
}  // namespace tolvia::application::payment
