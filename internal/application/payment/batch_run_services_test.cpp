// The batch run on the local table: each item's fate is reported once, an
// item check's refusal is that item's failure alone, a stop ends the run where
// the plan says and reports what is left, a payment stored between the read
// and the write is never replaced, and the receipts go once per written item.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "internal/application/payment/batch_run.hpp"
#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/repos.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;

// Every fate as "item=fate[:stage:text]", and how often each item was told.
class Recorder final : public BatchReport {
 public:
  // A limit of -1 turns its condition off, while 0 stops the run at the first ask, since both
  // counters start at 0. The two limits watch different moments: checked_ grows when an item
  // passes its check, told_ when a fate arrives, a refusal included.
  bool Stopped() const override {
    return (stop_checked >= 0 && checked_ >= stop_checked) || (stop_told >= 0 && told_ >= stop_told);
  }
  void Checked(std::size_t) override { ++checked_; }
  void Failed(std::size_t i, BatchStage stage, const base::Error& error, const entity::Payment*) override {
    // The stage goes in as its enum number: 0 check, 1 read, 2 residence, 3 build, 4 write. A
    // house without a record comes with an empty error, so its fate reads "failed:2:" with nothing
    // after the last colon.
    Tell(i, fmt::format("failed:{}:{}", static_cast<int>(stage), error.Text()));
  }
  void Skipped(std::size_t i) override { Tell(i, "skipped"); }
  void Written(std::size_t i, const entity::Payment&) override { Tell(i, "written"); }
  void Cancelled(std::size_t unsettled) override { cancelled.push_back(unsettled); }

  int stop_checked = -1;  // stop once this many items passed their check
  int stop_told = -1;     // stop once this many items were told their fate
  // A list per item rather than one value, so that a second fate for the same item shows up as an
  // extra entry instead of replacing the first.
  std::map<std::size_t, std::vector<std::string>> fates;
  std::vector<std::size_t> cancelled;

 private:
  void Tell(std::size_t i, std::string fate) {
    fates[i].push_back(std::move(fate));
    ++told_;
  }
  int told_ = 0;
  int checked_ = 0;
};

class BatchRunServicesTest : public ::testing::Test {
 protected:
  // Tests with several rounds call this again at the start of each one; the new tenant name keeps
  // a round's payments apart from those the round before left in the table.
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    payments_ = testsupport::NewPaymentRepo(store_.client, store_.table);
    tenant_ = testsupport::UniqueName("batchrun");
    residences_ = testsupport::NewResidenceRepo(store_.client, store_.table);
    tenants_ = testsupport::NewTenantRepo(store_.client, store_.table);
    ASSERT_TRUE(tenants_->Create(ctx_, entity::ReconstructTenant(tenant_, "Las Lomas", 5, 2, "", "")));
    for (const char* house : {"A1", "A2", "A3", "B1", "B2"}) {
      auto home = entity::NewResidence(tenant_, house, std::string("Dueño ") + house,
                                       std::string("o-") + house + "@example.com", domain::vo::MoneyFromCents(3000), "");
      ASSERT_TRUE(home) << home.error().Text();
      ASSERT_TRUE(residences_->Create(ctx_, *home));
    }
  }
  // Stores a payment without going through the batch run. The batch ID "RIVAL" and the small
  // amount let a later read tell it from one the plan built. It returns void because ASSERT_TRUE
  // needs that, and a failed assertion leaves only this helper.
  void Store(const std::string& house, const std::string& month, std::int64_t cents = 100) {
    auto p = CreateAndConfirmPayment(tenant_, house, cents, month, "RIVAL", base::Time{}, "x@example.com");
    ASSERT_TRUE(p);
    ASSERT_TRUE(payments_->Create(ctx_, *p));
  }
  // No payment and a failed lookup both come back as nullopt.
  std::optional<entity::Payment> Stored(const std::string& house, const std::string& month) {
    auto got = payments_->FindByResidenceAndMonth(ctx_, tenant_, house, month);
    return got ? *got : std::nullopt;
  }
  BatchPlan Plan(std::vector<BatchKey> keys) {
    BatchPlan plan;
    plan.keys = std::move(keys);
    // The builder owns a copy of the keys, so it does not depend on where the plan is moved or
    // copied. Its 5000 cents differ from what Store writes (100 or 777).
    plan.build = [this, keys = plan.keys](std::size_t i, const BatchFound&) {
      return CreateAndConfirmPayment(tenant_, keys[i].house_id, 5000, keys[i].month, kSinglePaymentBatchID,
                                     base::Time{}, "t@example.com");
    };
    return plan;
  }

  base::Context ctx_ = base::Background();
  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<domain::repository::ResidenceRepository> residences_;
  std::shared_ptr<domain::repository::TenantRepository> tenants_;
};

TEST_F(BatchRunServicesTest, ARefusedItemFailsAloneAndEveryItemIsToldOnce) {
  for (bool read_first : {false, true}) {
    SCOPED_TRACE(read_first ? "read first" : "read after the check");
    SetUp();
    Store("A3", "2025-02");
    BatchPlan plan = Plan({{"A1", "2025-01"}, {"A2", "2025-01"}, {"A3", "2025-02"}, {"Z9", "2025-01"}, {"B1", "2025-01"}});
    plan.check = [](std::size_t i) { return i == 1 ? base::Error::New("refused by the check") : base::Error(); };
    // Z9 is not among the houses SetUp creates. With kRequired that fails its item; with kNone the
    // residence would not be looked up.
    plan.options.residences = BatchResidences::kRequired;
    plan.options.read = read_first ? BatchRead::kFirst : BatchRead::kAfterCheck;
    Recorder report;
    auto written = BatchRun(payments_, residences_).Run(ctx_, tenant_, plan, report);
    // Both read orders must give this same map: items 0 and 4 get through, 1 ends at the check, 2
    // meets the stored month and 3 has no residence.
    EXPECT_EQ(report.fates, (std::map<std::size_t, std::vector<std::string>>{
                                {0, {"written"}},
                                {1, {"failed:0:refused by the check"}},
                                {2, {"skipped"}},
                                {3, {"failed:2:"}},
                                {4, {"written"}},
                            }));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].item, 0u);
    ASSERT_TRUE(written[0].residence);
    EXPECT_EQ(written[0].residence->OwnerName(), "Dueño A1");
    EXPECT_TRUE(Stored("A1", "2025-01"));
    EXPECT_FALSE(Stored("A2", "2025-01")) << "the refused item is not written";
    // The builder puts kSinglePaymentBatchID on its payments, so "RIVAL" shows that the earlier
    // record is the one still there.
    EXPECT_EQ(Stored("A3", "2025-02")->BatchID(), "RIVAL") << "the stored month is kept";
    EXPECT_TRUE(Stored("B1", "2025-01"));
  }
}

TEST_F(BatchRunServicesTest, AStopEndsTheRunWhereThePlanSaysAndReportsTheRest) {
  struct Case {
    std::string name;
    StopAt stop_at;
    int stop_checked, stop_told;
    std::size_t want_written;
    std::vector<std::size_t> want_cancelled;
  };
  // Five items; the check refuses the first. The other four are of houses A1,
  // A2, B1 and B2: chunks of at most two are A1+A2 and B1+B2.
  const std::vector<Case> cases = {
      {"before the first item", StopAt::kEachItem, 0, -1, 0, {5}},
      {"before the third item's check", StopAt::kEachItem, 1, -1, 0, {4}},
      {"before the second chunk", StopAt::kEachChunk, -1, 3, 2, {2}},
      {"never", StopAt::kEachChunk, -1, -1, 4, {}},
  };
  // In the second case item 0 is refused and item 1 passes, which brings checked_ to 1, so the ask
  // before item 2 stops the run. Items 1 to 4 are then unsettled, item 1 too, because passing the
  // check is not a fate. In the third case the refusal and the first chunk's two payments make
  // told_ 3, which stops the run before the second chunk and leaves 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    BatchPlan plan = Plan({{"A1", "2025-01"}, {"A1", "2025-02"}, {"A2", "2025-01"}, {"B1", "2025-01"}, {"B2", "2025-01"}});
    plan.options = {.read = BatchRead::kFirst, .write = {.chunk = 2, .stop_at = c.stop_at}};
    plan.check = [](std::size_t i) { return i == 0 ? base::Error::New("refused") : base::Error(); };
    Recorder report;
    report.stop_checked = c.stop_checked;
    report.stop_told = c.stop_told;
    auto written = BatchRun(payments_, residences_).Run(ctx_, tenant_, plan, report);
    EXPECT_EQ(written.size(), c.want_written);
    EXPECT_EQ(report.cancelled, c.want_cancelled);
    std::size_t told = 0;
    for (const auto& [item, fates] : report.fates) {
      EXPECT_EQ(fates.size(), 1u) << "item " << item;
      told += fates.size();
    }
    // By case the sums are 0+5, 1+4, 3+2 and 5+0.
    EXPECT_EQ(told + (c.want_cancelled.empty() ? 0 : c.want_cancelled.front()), 5u)
        << "every item is told its fate or counted as cancelled, once";
    int stored = 0;
    for (const auto& k : plan.keys) stored += Stored(k.house_id, k.month) ? 1 : 0;
    EXPECT_EQ(stored, static_cast<int>(c.want_written)) << "nothing is written after the stop";
  }
}

TEST_F(BatchRunServicesTest, APaymentStoredBetweenTheReadAndTheWriteIsNeverReplaced) {
  for (bool conflict_skips : {false, true}) {
    SCOPED_TRACE(conflict_skips ? "a conflict skips" : "a conflict fails");
    SetUp();
    BatchPlan plan = Plan({{"A1", "2025-03"}, {"A2", "2025-03"}});
    // Kept aside because plan.build is replaced next; a new builder that called plan.build would
    // call itself without end.
    auto build = plan.build;
    plan.build = [&](std::size_t i, const BatchFound& found) {
      // The builder runs after the months were read and before the write, so a payment stored here
      // falls in the gap: the read found the month free, and the conditional write has to refuse
      // item 1.
      if (i == 1) Store("A2", "2025-03", 777);  // someone else registers it meanwhile
      return build(i, found);
    };
    plan.options.write.conflict = conflict_skips ? BatchConflict::kSkips : BatchConflict::kFails;
    Recorder report;
    auto written = BatchRun(payments_, residences_).Run(ctx_, tenant_, plan, report);
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(report.fates[1].size(), 1u);
    if (conflict_skips) {
      EXPECT_EQ(report.fates[1][0], "skipped");
    } else {
      // Stage 4 is kWrite. Only the prefix is compared, since the rest is the write's own error
      // text.
      EXPECT_TRUE(report.fates[1][0].starts_with("failed:4:")) << report.fates[1][0];
    }
    // 777 is the rival's amount; 5000 would mean the batch had replaced it. This must hold for
    // both conflict settings.
    EXPECT_EQ(Stored("A2", "2025-03")->Amount().Cents(), 777);
  }
}

TEST_F(BatchRunServicesTest, ReceiptsGoOncePerWrittenItem) {
  Store("A2", "2024-07");
  auto sender = std::make_shared<testsupport::fake::EmailSender>();
  auto notifications = std::make_shared<testsupport::fake::NotificationRepo>();
  auto bulk = NewBulkRegisterPayments({payments_, residences_, tenants_, sender, notifications});
  auto input = [](std::string house) {
    return BulkPaymentInput{"", std::move(house), 3000, "2024-07", "t@example.com"};
  };
  // A1 and A3 are written, A2 is skipped for the month stored above, "A-1" is a repeat of A1 once
  // the house is normalised, and Z9 has no residence: 2 written, 1 skipped, 2 failed.
  BatchResult r = bulk->Execute(ctx_, tenant_, {input("A1"), input("A2"), input("A3"), input("A-1"), input("Z9")});
  EXPECT_EQ(r.succeeded, 2);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.failed, 2);
  // A multiset, so that two receipts to one address do not collapse into one. The expected
  // addresses are in lower case although SetUp builds them with a capital house letter.
  std::multiset<std::string> to;
  for (const auto& s : sender->receipts) to.insert(s.to);
  EXPECT_EQ(to, (std::multiset<std::string>{"o-a1@example.com", "o-a3@example.com"}));
  EXPECT_EQ(notifications->Created().size(), 2u);

  // In the background the same: one receipt per payment written.
  sender->receipts.clear();
  auto async = NewBulkRegisterPaymentsAsync(bulk, payments_, residences_);
  // A1 was paid by the first call, so it is skipped here and gets no second receipt.
  auto run = async->Execute(ctx_, tenant_, {input("B1"), input("B2"), input("A1")}, "PAY-receipts");
  ASSERT_TRUE(run);
  // Reads until the queue is closed and drained. That marks the end of the batch task, not of the
  // receipts.
  while (run->events->Receive()) {
  }
  run->cancel();
  // Receipts go out in a task of their own that can outlast the queue, so sender->receipts is read
  // only after this wait. Stop has to follow it, since the stop hook would end receipts still
  // under way; the cancel above does not, as their context is detached from the batch's.
  async->WaitIdle();
  async->Stop();
  to.clear();
  for (const auto& s : sender->receipts) to.insert(s.to);
  EXPECT_EQ(to, (std::multiset<std::string>{"o-b1@example.com", "o-b2@example.com"}));
}

}  // namespace
}  // namespace tolvia::application::payment
