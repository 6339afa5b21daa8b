/*
 * Drives bulk settlement end to end over in-memory repositories and a recording e-mail sender, and
 * checks the events, the stored payments and the receipts of each run. The fixture's Run helper
 * starts a run, drains its event queue until it closes, then waits for the receipt task, so a test
 * can inspect the fakes without racing the background work. Hooks on the payment repository act at
 * the moment of a batch write: a rival payment appears, the run is cancelled, or the store throws.
 * GroupByHouse is tested apart, as a plain function.
 */
#include "internal/application/settlement/bulk_settle.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "internal/testsupport/fake/conditional_payment_repo.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/base/log.hpp"

namespace tolvia::application::settlement {
namespace {

namespace entity = domain::entity;

class BulkSettleTest : public ::testing::Test {
 protected:
  // Seven houses get a residence record, enough to fill four chunks in the cancellation test. Z9
  // has none, which the test of unknown houses relies on.
  void SetUp() override {
    tenants_->Put(entity::ReconstructTenant("t-1", "Villa Verde", 5, 3, "", ""));
    for (const char* house : {"12A", "B1", "C1", "D1", "E1", "F1", "G1"}) {
      auto r = entity::NewResidence("t-1", house, "Ana", std::string("o-") + house + "@example.com",
                                    domain::vo::MoneyFromCents(4000), "");
      ASSERT_TRUE(r);
      residences_->Put(*r);
    }
  }
  // Wires the real receipt use case to the same fakes, so receipts sent by a run end up in
  // sender_->consolidated.
  std::shared_ptr<BulkSettlePayments> UseCase() {
    auto settle = payment::NewSettlePayment({payments_, residences_, tenants_, sender_, notifications_});
    return NewBulkSettlePayments(payments_, residences_, settle);
  }
  void Store(const std::string& house, const std::string& month) {
    auto p = entity::NewPayment("t-1", house, domain::vo::MoneyFromCents(100), month);
    ASSERT_TRUE(p);
    payments_->Put(*p);
  }
  // Receive returns empty once the queue is closed, which ends the loop with the completion event
  // last in the list.
  std::vector<payment::BatchEvent> Run(BulkSettleInput in, base::Context ctx = base::Background()) {
    auto uc = UseCase();
    auto run = uc->Execute(ctx, in);
    EXPECT_TRUE(run);
    std::vector<payment::BatchEvent> events;
    while (auto e = run->events->Receive()) events.push_back(*e);
    run->cancel();
    // Receipts leave on a separate task after the completion event. Waiting must come before Stop,
    // which would end that task and could lose receipts the tests expect.
    uc->WaitIdle();
    uc->Stop();
    return events;
  }
  // A fixed batch id, which Execute keeps; an empty one would be replaced by an id made from the
  // clock.
  static BulkSettleInput Input(std::vector<BulkSettleResidence> r, std::string description = "Asamblea") {
    return BulkSettleInput{"STL-1", "t-1", std::move(r), std::move(description), "admin@example.com"};
  }
  // The completion must be the last event. When it is not, the expectation fails and a default
  // value is returned, so the caller does not dereference null.
  static SettleCompletedEvent Completion(const std::vector<payment::BatchEvent>& events) {
    const auto* done = events.empty() ? nullptr : std::get_if<SettleCompletedEvent>(&events.back());
    EXPECT_NE(done, nullptr);
    return done ? *done : SettleCompletedEvent{};
  }
  // Flattens progress events to "house/month=status" plus ":error" if there is one. A multiset
  // ignores the order of events but keeps duplicates, as one house-month may be reported twice.
  static std::multiset<std::string> Statuses(const std::vector<payment::BatchEvent>& events) {
    std::multiset<std::string> out;
    for (const auto& e : events) {
      if (const auto* p = std::get_if<SettleProgressEvent>(&e)) {
        out.insert(p->residence_id + "/" + p->month_paid + "=" + p->status + (p->error.empty() ? "" : ":" + p->error));
      }
    }
    return out;
  }

  std::shared_ptr<testsupport::fake::ConditionalPaymentRepo> payments_ = std::make_shared<testsupport::fake::ConditionalPaymentRepo>();
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::NotificationRepo> notifications_ = std::make_shared<testsupport::fake::NotificationRepo>();
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
};

TEST(GroupByHouseTest, ChunksHoldWholeHousesOfAtMost25) {
  auto payments = [](std::vector<std::pair<std::string, int>> houses) {
    std::vector<entity::Payment> out;
    for (const auto& [house, n] : houses) {
      for (int m = 1; m <= n; ++m) {
        // Gives consecutive valid months across year ends: m = 1 is 2020-02, m = 11 is 2020-12, m
        // = 12 is 2021-01.
        auto p = entity::NewSettledPayment("t", house, base::MonthKey(2020 + m / 12, m % 12 + 1), "x");
        out.push_back(*p);
      }
    }
    return out;
  };
  auto sizes = [](const std::vector<std::vector<entity::Payment>>& chunks) {
    std::vector<std::size_t> out;
    for (const auto& c : chunks) out.push_back(c.size());
    return out;
  };
  // A and B make 20, and C would make 30, over the limit of 25, so it opens a new chunk. The next
  // cases show that exactly 25 still fits and that a house of 30 is kept whole, alone in its
  // chunk.
  EXPECT_EQ(sizes(GroupByHouse(payments({{"A", 10}, {"B", 10}, {"C", 10}}))), (std::vector<std::size_t>{20, 10}));
  EXPECT_EQ(sizes(GroupByHouse(payments({{"A", 10}, {"B", 15}}))), (std::vector<std::size_t>{25}));
  EXPECT_EQ(sizes(GroupByHouse(payments({{"A", 3}, {"B", 30}}))), (std::vector<std::size_t>{3, 30}));
  EXPECT_TRUE(GroupByHouse({}).empty());
}

TEST_F(BulkSettleTest, SkipsStoredMonthsRefusesBadAndRepeatedOnesAndReceiptsOnlyWhatWasStored) {
  Store("12A", "2025-01");
  // Runs after the existence check and before the write, so B1/2025-03 is built as a new payment
  // and then meets the conflict, which counts as skipped.
  payments_->before_batch = [this] { Store("B1", "2025-03"); };  // stored meanwhile by another user
  auto events = Run(Input({{"12-A", {"2025-01", "2025-02", "2025-03", "2025-02"}},
                           {"B1", {"2025-02", "2025-03", "2025-13"}}}));
  auto done = Completion(events);
  // Settled: 12A 02 and 03, B1 02. Skipped: 12A 01, stored beforehand, and B1 03, stored
  // meanwhile. Failed: the second 12A 02 and the invalid month 13. Together these are the seven
  // requested items.
  EXPECT_EQ(done.succeeded, 3);
  EXPECT_EQ(done.skipped, 2);
  EXPECT_EQ(done.failed, 2);
  EXPECT_EQ(done.errors, (std::vector<std::string>{"12A/2025-02: month 2025-02 repeated for 12A in this request",
                                                   "B1/2025-13: month paid must be in YYYY-MM format"}));
  EXPECT_EQ(Statuses(events), (std::multiset<std::string>{
                                  "12A/2025-01=skipped", "12A/2025-02=failed:month 2025-02 repeated for 12A in this request",
                                  "B1/2025-13=failed:month paid must be in YYYY-MM format", "12A/2025-02=settled",
                                  "12A/2025-03=settled", "B1/2025-02=settled", "B1/2025-03=skipped"}));
  for (const auto& e : events) {
    if (const auto* p = std::get_if<SettleProgressEvent>(&e)) {
      // The total counts each requested house-month, the repeated and invalid ones included: 4 +
      // 3.
      EXPECT_EQ(p->total, 7);
    }
  }
  // Settled payments are stored with amount 0; the rival payment is kept.
  for (const auto& p : payments_->All()) {
    if (p.Status() == entity::kPaymentStatusSettled) {
      EXPECT_EQ(p.Amount().Cents(), 0);
      EXPECT_EQ(p.Description(), "Asamblea");
    }
  }
  EXPECT_EQ(payments_->FindByResidenceAndMonth(base::Background(), "t-1", "B1", "2025-03")->value().Status(),
            entity::kPaymentStatusPending);
  ASSERT_EQ(sender_->consolidated.size(), 2u);
  EXPECT_EQ(sender_->consolidated[0].data.house_id, "12A");
  // "12-A" was normalised to 12A before the run. Each receipt lists just the months this run
  // stored, so B1's omits 2025-03.
  EXPECT_EQ(sender_->consolidated[0].data.months, (std::vector<std::string>{"2025-02", "2025-03"}));
  EXPECT_TRUE(sender_->consolidated[0].data.is_settled);
  EXPECT_EQ(sender_->consolidated[1].data.months, (std::vector<std::string>{"2025-02"}));
}

// Z9 sits between two known houses to show that its failure does not stop the houses after it.
TEST_F(BulkSettleTest, EveryMonthOfAHouseWithoutResidenceRecordFailsAfterOneReadOfTheHouses) {
  auto events = Run(Input({{"12A", {"2025-01"}}, {"Z9", {"2025-01", "2025-02"}}, {"B1", {"2025-01"}}}));
  auto done = Completion(events);
  EXPECT_EQ(done.succeeded, 2);
  EXPECT_EQ(done.failed, 2);
  EXPECT_EQ(done.errors, (std::vector<std::string>{"Z9/2025-01: residence not found", "Z9/2025-02: residence not found"}));
  EXPECT_EQ(Statuses(events), (std::multiset<std::string>{"12A/2025-01=settled", "B1/2025-01=settled",
                                                          "Z9/2025-01=failed:residence not found",
                                                          "Z9/2025-02=failed:residence not found"}));
  EXPECT_FALSE(payments_->FindByResidenceAndMonth(base::Background(), "t-1", "Z9", "2025-01")->has_value());
  EXPECT_EQ(residences_->batch_lookups, 1) << "the houses are read together";
}

TEST_F(BulkSettleTest, EmptyRequestsAndMissingReasons) {
  // A run without items still ends with a completion event, with all counts at zero.
  auto empty = Completion(Run(Input({})));
  EXPECT_EQ(empty.succeeded + empty.failed + empty.skipped, 0);
  EXPECT_TRUE(empty.errors.empty());

  auto no_reason = Completion(Run(Input({{"C1", {"2025-01", "2025-02"}}}, "")));
  EXPECT_EQ(no_reason.failed, 2);
  EXPECT_EQ(no_reason.errors.at(0), "C1/2025-01: description is required for settled payments");
  // Both payments fail while being built, so no batch reaches the store.
  EXPECT_EQ(payments_->batch_calls, 0);
  EXPECT_TRUE(sender_->consolidated.empty());
}

TEST_F(BulkSettleTest, ACancelledRunStopsWritingAndSendsReceiptsOnlyForStoredPayments) {
  // Seven houses of 10 months: chunks of 20, 20, 20 and 10. The run is
  // cancelled as the second chunk is written: that chunk fails with the
  // context's error, the third is counted as cancelled, the fourth not at all.
  std::vector<std::string> months;
  for (int m = 1; m <= 10; ++m) months.push_back(base::MonthKey(2024, m));
  auto uc = UseCase();
  auto cancel = std::make_shared<base::CancelFunc>();
  auto calls = std::make_shared<int>(0);
  // The first chunk, 12A and B1, is already stored when the second call cancels the run.
  payments_->before_batch = [cancel, calls] {
    if (++*calls == 2 && *cancel) (*cancel)();
  };
  auto run = uc->Execute(base::Background(),
                         Input({{"12A", months}, {"B1", months}, {"C1", months}, {"D1", months},
                                {"E1", months}, {"F1", months}, {"G1", months}}));
  ASSERT_TRUE(run);
  *cancel = run->cancel;
  std::vector<payment::BatchEvent> events;
  while (auto e = run->events->Receive()) events.push_back(*e);
  uc->WaitIdle();
  uc->Stop();
  auto done = Completion(events);
  EXPECT_EQ(done.succeeded, 20);
  EXPECT_EQ(done.errors.back(), "operación cancelada");
  // 20 from the second chunk, refused by the cancelled context, and 20 from the third, counted as
  // cancelled without a write; hence two batch calls.
  EXPECT_EQ(done.failed, 40);
  EXPECT_EQ(done.succeeded + done.failed + done.skipped, 60) << "the last chunk is not counted";
  EXPECT_EQ(payments_->batch_calls, 2);
  // The receipt task does not inherit the run's cancellation, so the two houses stored before it
  // still get theirs.
  std::vector<std::string> receipted;
  for (const auto& s : sender_->consolidated) receipted.push_back(s.data.house_id);
  EXPECT_EQ(receipted, (std::vector<std::string>{"12A", "B1"}));
}

// An exception in the background task is logged and turned into a completion event carrying the
// batch id and the fault's text, so the reader of the queue still sees an end. The run never gets
// as far as starting the receipts.
TEST_F(BulkSettleTest, AFaultEndsTheRunWithTheInternalErrorAndNoReceipt) {
  base::log::ScopedCapture capture;
  payments_->throw_on_batch = true;
  auto done = Completion(Run(Input({{"C1", {"2025-01"}}})));
  EXPECT_EQ(done.batch_id, "STL-1");
  EXPECT_EQ(done.errors, (std::vector<std::string>{"error interno: boom"}));
  EXPECT_EQ(capture.sink().Find("bulk settle panicked").size(), 1u);
  EXPECT_TRUE(sender_->consolidated.empty());
}

}  // namespace
}  // namespace tolvia::application::settlement
