/*
 * Runs month-range registration against in-memory repositories and a recording e-mail sender, and
 * checks the counts, the item indexes and the receipts. SetUp stores the community and two houses
 * with different fees, and each Run builds a new use case over the same fakes, so payments written
 * by one run are there for the next. Hooks and switches on the payment fake bring about the
 * conflicts and failed writes.
 */
#include "internal/application/payment/extraordinary_payments.hpp"

#include <gtest/gtest.h>

#include <set>

#include "internal/testsupport/fake/conditional_payment_repo.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;

class MonthRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tenants_->Put(entity::ReconstructTenant("t-1", "Villa Verde", 5, 3, "", ""));
    AddResidence("A1", 5000);
    AddResidence("A2", 7000);
  }
  void AddResidence(const std::string& house, std::int64_t fee) {
    auto r = entity::NewResidence("t-1", house, "Ana Pérez", "owner-" + house + "@example.com",
                                  domain::vo::MoneyFromCents(fee), "");
    ASSERT_TRUE(r) << r.error().Text();
    residences_->Put(*r);
  }
  // Stores a settled payment, which makes the month taken while its status keeps it apart from the
  // confirmed payments a run writes.
  void Store(const std::string& house, const std::string& month) {
    auto p = entity::NewSettledPayment("t-1", house, month, "condonado");
    ASSERT_TRUE(p);
    payments_->Put(*p);
  }
  // Passes a fee of 0 for every house, so the amounts in the receipts can only come from the
  // stored residences.
  base::Result<BatchResult> Run(std::vector<std::string> houses, std::string from, std::string to) {
    ExtraordinaryPaymentInput in;
    in.tenant_id = "t-1";
    for (auto& h : houses) in.residences.push_back({h, 0});
    in.from_month = std::move(from);
    in.to_month = std::move(to);
    in.created_by = "admin@example.com";
    return NewRegisterExtraordinaryPayments({payments_, residences_, tenants_, sender_, notifications_})
        ->Execute(base::Background(), in);
  }

  std::shared_ptr<testsupport::fake::ConditionalPaymentRepo> payments_ = std::make_shared<testsupport::fake::ConditionalPaymentRepo>();
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::NotificationRepo> notifications_ = std::make_shared<testsupport::fake::NotificationRepo>();
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
};

TEST_F(MonthRangeTest, BadRangesAreRefusedBeforeAnythingIsRead) {
  struct Case {
    std::string from, to, want;
  };
  for (const Case& c : std::vector<Case>{{"2024-05", "2024-03", "fromMonth must be before or equal to toMonth"},
                                         {"2024-01", "2024-13", "month paid must be in YYYY-MM format"},
                                         {"1-05", "2024-03", "month paid must be in YYYY-MM format"},
                                         {"2023-01", "2025-01", "month range cannot exceed 24 months"}}) {
    auto r = Run({"A1"}, c.from, c.to);
    ASSERT_FALSE(r) << c.from << ".." << c.to;
    EXPECT_EQ(r.error().Text(), c.want);
  }
  // Checked before the first valid run, so it covers the refused ranges alone.
  EXPECT_EQ(payments_->range_lookups, 0);
  // Exactly 24 months, the longest range allowed; the last refused case above is one month longer.
  auto longest = Run({"A1"}, "2023-01", "2024-12");
  ASSERT_TRUE(longest) << longest.error().Text();
  EXPECT_EQ(longest->succeeded, 24);
  auto empty = Run({"A1"}, "", "2024-03");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->total, 0);
  EXPECT_EQ(ExpandMonthRange("2024-11", "2025-02"),
            (std::vector<std::string>{"2024-11", "2024-12", "2025-01", "2025-02"}));
}

TEST_F(MonthRangeTest, OneBatchOneReceiptPerHouseAndNothingOverwritten) {
  Store("A1", "2024-04");
  // The run has found A2's May free by the time this stores it, so the month fails as a conflict
  // of the write and not as a skip.
  payments_->before_batch = [this] { Store("A2", "2024-05"); };  // stored by someone else meanwhile
  // Three months each: A1 takes indexes 1 to 3, A2 4 to 6, the repeated A1 7 to 9. Z9 has no
  // residence and fails whole at 9.
  auto r = Run({"A1", "A2", "A1", "Z9"}, "2024-03", "2024-05");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->total, 12);
  EXPECT_EQ(r->succeeded, 4);  // A1: 03, 05; A2: 03, 04
  EXPECT_EQ(r->skipped, 2);
  ASSERT_EQ(r->skip_reasons.size(), 2u);
  EXPECT_EQ(r->skip_reasons[0].index, 2);
  EXPECT_EQ(r->skip_reasons[0].reason, "month 2024-04 already paid for A1");
  // April of the repeated A1. The stored payment is noticed before the builder could refuse the
  // repeat, so this month is a skip while its neighbours 7 and 9 are failures.
  EXPECT_EQ(r->skip_reasons[1].index, 8);
  std::vector<std::string> errors;
  for (const auto& i : r->items) errors.push_back(std::to_string(i.index) + " " + i.house_id + " " + i.error);
  // A2's conflict comes last despite its lower index, because failures of the write are listed
  // after the others.
  EXPECT_EQ(errors, (std::vector<std::string>{"7 A1 month 2024-03 repeated for A1 in this request",
                                              "9 A1 month 2024-05 repeated for A1 in this request",
                                              "9 Z9 residence not found: Z9",
                                              "6 A2 dynamodb: conflict: payment already exists"}));
  // Each with the kind a single payment's refusal of the same failure has.
  std::vector<base::ErrorCode> codes;
  for (const auto& i : r->items) codes.push_back(i.code);
  EXPECT_EQ(codes, (std::vector{base::ErrorCode::kInternal, base::ErrorCode::kInternal, base::ErrorCode::kNotFound,
                                base::ErrorCode::kConflict}));
  // Together 4 + 2 + 4 is 10 of 12, since Z9's three months make a single entry.
  EXPECT_EQ(r->failed, 4);
  std::set<std::string> batches;
  for (const auto& p : payments_->All()) {
    // Leaves out the two settled payments stored by the test, which are not part of the batch.
    if (p.Status() == entity::kPaymentStatusConfirmed) batches.insert(p.BatchID());
  }
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(batches.begin()->starts_with("LOTE-2403-2405-"));
  ASSERT_EQ(sender_->consolidated.size(), 2u);
  EXPECT_EQ(sender_->consolidated[0].data.months, (std::vector<std::string>{"2024-03", "2024-05"}));
  EXPECT_EQ(sender_->consolidated[0].data.total_amount.Cents(), 10000);
  EXPECT_EQ(sender_->consolidated[1].data.months, (std::vector<std::string>{"2024-03", "2024-04"}))
      << "the month found stored at write time is left out";
  EXPECT_EQ(sender_->consolidated[1].data.total_amount.Cents(), 14000);
}

// Both passes ask for the same months and expect two failures each, not skips, so the fake must
// keep nothing of a failed batch.
TEST_F(MonthRangeTest, AWriteThatFailsWholeIsToldByWhetherItsOutcomeIsKnown) {
  payments_->fail_batch = true;
  for (bool unknown : {false, true}) {
    SCOPED_TRACE(unknown ? "outcome unknown" : "not stored");
    payments_->batch_outcome_unknown = unknown;
    auto r = Run({"A1"}, "2024-03", "2024-04");
    ASSERT_TRUE(r) << r.error().Text();
    ASSERT_EQ(r->items.size(), 2u);
    for (const auto& i : r->items) {
      EXPECT_EQ(i.code, unknown ? base::ErrorCode::kOutcomeUnknown : base::ErrorCode::kInternal) << i.error;
    }
  }
  // With no payment written in either pass, no receipt may go out, even when the outcome is
  // unknown.
  EXPECT_TRUE(sender_->consolidated.empty());
}

}  // namespace
}  // namespace tolvia::application::payment
