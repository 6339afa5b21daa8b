/*
 * Exercises the yearly payment overview over in-memory fakes: which months count as due for a
 * given clock, which houses are delinquent or fully paid, and how rates are rounded. The tests
 * seed houses and payments for tenant t-1, then Run builds the use case over the same fakes and
 * returns its result. The repositories keep their contents between runs of one test, so later
 * expectations build on earlier seeding. A final test checks the percent rounding on its own.
 */
#include "internal/application/payment/annual_overview.hpp"

#include <gtest/gtest.h>

#include <map>

#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;

class AnnualOverviewTest : public ::testing::Test {
 protected:
  // Each house gets a fee of 5000 cents, and no tenant record is stored with it, so the use case
  // has no community threshold to read until a test puts one.
  void House(const std::string& house, const entity::ResidenceStatus& status = entity::kResidenceStatusActive) {
    residences_->Put(entity::ReconstructResidence("t-1", house, "Owner " + house, {}, {},
                                                  domain::vo::MoneyFromCents(5000), status, ""));
  }
  // The ID is built from house, year and month, such as PAY-A2-202401, so payments for different
  // months stay distinct. The time argument is the real current time, not the test's clock; the
  // expectations rest on the month key.
  void Paid(const std::string& house, int year, std::initializer_list<int> months,
            const entity::PaymentStatus& status = entity::kPaymentStatusConfirmed) {
    for (int m : months) {
      payments_->Put(entity::ReconstructPayment("PAY-" + house + "-" + std::to_string(year * 100 + m), "t-1",
                                                house, domain::vo::MoneyFromCents(5000),
                                                base::MonthKey(year, m), base::Now(), status, "", ""));
    }
  }
  // The use case is assembled anew on each call but shares the fixture's repositories, so a Put or
  // a fail_reads switch between two calls shows in the second.
  base::Result<AnnualOverviewOutput> Run(int year, std::shared_ptr<testsupport::fake::FixedClock> clock) {
    return NewGetAnnualOverview(NewSeparateListsLedger(residences_, payments_), tenants_, clock)
        ->Execute(base::Background(), {"t-1", year});
  }
  // Keying by house loses the order of the answer, which is why order is checked on the residences
  // list itself. Looking up an absent house with [] yields a default entry rather than an error.
  static std::map<std::string, ResidenceAnnualStatus> ByHouse(const AnnualOverviewOutput& out) {
    std::map<std::string, ResidenceAnnualStatus> m;
    for (const auto& r : out.residences) m.emplace(r.house_id, r);
    return m;
  }

  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
};

TEST_F(AnnualOverviewTest, MarchOfTheCurrentYearWithThresholdThree) {
  // due = 3 (January to March), threshold 3: only January decides delinquency.
  House("A2");   // paid January only: not delinquent, not fully paid
  House("A10");  // paid February and March: January missing -> delinquent
  House("B1");   // paid January to March: fully paid
  House("C1");   // paid April to June in advance, January missing -> delinquent, not fully paid
  House("C2");   // paid January, February and April: March missing -> not fully paid, not delinquent
  House("D1");   // pending and cancelled payments only -> delinquent
  House("Z9", entity::kResidenceStatusInactive);
  Paid("A2", 2024, {1});
  Paid("A10", 2024, {2, 3});
  Paid("B1", 2024, {1, 2, 3});
  Paid("C1", 2024, {4, 5, 6});
  Paid("C2", 2024, {1, 2, 4});
  Paid("D1", 2024, {1}, entity::kPaymentStatusPending);
  Paid("D1", 2024, {2}, entity::kPaymentStatusCancelled);
  Paid("B1", 2023, {4});  // another year: never counted
  // Z9 paid every due month, so counting the inactive house would raise total_residences to 7 and
  // fully_paid_count to 2.
  Paid("Z9", 2024, {1, 2, 3});

  auto out = Run(2024, testsupport::fake::NewFixedClock(2024, 3, 15));
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(out->year, 2024);
  EXPECT_EQ(out->total_residences, 6);
  std::vector<std::string> order;
  for (const auto& r : out->residences) order.push_back(r.house_id);
  // A2 comes before A10, so the number in a house ID has to be compared as a number; plain string
  // order would put A10 first.
  EXPECT_EQ(order, (std::vector<std::string>{"A2", "A10", "B1", "C1", "C2", "D1"}));

  auto houses = ByHouse(*out);
  struct Want {
    std::string house;
    int total_paid;
    bool delinquent;
  };
  for (const auto& w : std::vector<Want>{{"A2", 1, false}, {"A10", 2, true}, {"B1", 3, false},
                                         {"C1", 3, true}, {"C2", 3, false}, {"D1", 0, true}}) {
    SCOPED_TRACE(w.house);
    EXPECT_EQ(houses[w.house].total_paid, w.total_paid);
    EXPECT_EQ(houses[w.house].is_delinquent, w.delinquent);
    EXPECT_EQ(houses[w.house].total_months, 12);
  }
  EXPECT_EQ(houses["C2"].paid_months, (std::vector<std::string>{"2024-01", "2024-02", "2024-04"}));
  EXPECT_TRUE(houses["D1"].paid_months.empty());
  EXPECT_EQ(houses["A2"].owner_name, "Owner A2");
  EXPECT_EQ(houses["A2"].monthly_fee_cents, 5000);
  // Months paid in advance never make up for a month that is due.
  EXPECT_EQ(out->fully_paid_count, 1) << "only B1 paid every month due";

  ASSERT_EQ(out->monthly_delinquency.size(), 12u);
  const auto& jan = out->monthly_delinquency[0];
  EXPECT_EQ(jan.month, "2024-01");
  EXPECT_EQ(jan.paid_count, 3);  // A2, B1, C2
  EXPECT_EQ(jan.delinquent_count, 3);
  EXPECT_EQ(jan.total_residences, 6);
  EXPECT_DOUBLE_EQ(jan.collection_rate, 50.0);
  const auto& apr = out->monthly_delinquency[3];
  EXPECT_EQ(apr.paid_count, 2);  // C1, C2 in advance
  EXPECT_EQ(apr.delinquent_count, 0) << "April is not due yet";
  // 2 of 6 is 33.33 percent, kept to one decimal. The monthly rate counts advance payments, while
  // the yearly rate below leaves them out.
  EXPECT_DOUBLE_EQ(apr.collection_rate, 33.3);
  EXPECT_EQ(out->monthly_delinquency[11].month, "2024-12");
  // Due cells 3 x 6 = 18; paid among them: A2 1, A10 2, B1 3, C2 2 = 8 -> 44.4
  EXPECT_DOUBLE_EQ(out->collection_rate, 44.4);
}

TEST_F(AnnualOverviewTest, PastAndLaterYears) {
  House("1");
  House("2");
  Paid("1", 2023, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  Paid("2", 2023, {12});
  Paid("1", 2025, {1, 2});
  auto clock = testsupport::fake::NewFixedClock(2024, 6, 1);

  auto past = Run(2023, clock);
  ASSERT_TRUE(past) << past.error().Text();
  EXPECT_EQ(past->fully_paid_count, 1);
  EXPECT_FALSE(ByHouse(*past)["1"].is_delinquent);
  EXPECT_TRUE(ByHouse(*past)["2"].is_delinquent);
  EXPECT_EQ(past->monthly_delinquency[0].delinquent_count, 1);
  EXPECT_DOUBLE_EQ(past->collection_rate, 54.2);  // 13 of 24

  auto later = Run(2025, clock);
  ASSERT_TRUE(later) << later.error().Text();
  EXPECT_EQ(later->fully_paid_count, 0);
  for (const auto& r : later->residences) EXPECT_FALSE(r.is_delinquent) << r.house_id;
  for (const auto& m : later->monthly_delinquency) EXPECT_EQ(m.delinquent_count, 0) << m.month;
  EXPECT_EQ(later->monthly_delinquency[0].paid_count, 1) << "advance payments still show";
  // Nothing is due in 2025, so the two advance payments do not enter the rate, and a year with no
  // due cells has to give 0 rather than NaN.
  EXPECT_DOUBLE_EQ(later->collection_rate, 0.0);
}

TEST_F(AnnualOverviewTest, TheCurrentMonthIsReadInTheClocksZone) {
  House("1");
  // 21:00 on 31 December in Panama is already January 2025 in UTC, but 2025
  // has not begun where the community is: nothing of it is due.
  auto clock = testsupport::fake::NewFixedClock(2024, 12, 31, 21, "America/Panama");
  // House 1 has no payments at all, so a January wrongly taken as due would show here as a
  // delinquent house.
  auto next = Run(2025, clock);
  ASSERT_TRUE(next) << next.error().Text();
  EXPECT_EQ(next->monthly_delinquency[0].delinquent_count, 0);
  EXPECT_FALSE(next->residences[0].is_delinquent);
  auto current = Run(2024, clock);
  ASSERT_TRUE(current) << current.error().Text();
  EXPECT_EQ(current->monthly_delinquency[11].delinquent_count, 1) << "December is due";
}

TEST_F(AnnualOverviewTest, TheCommunitysThresholdAndItsFallback) {
  House("1");
  Paid("1", 2024, {1});  // February missing, in February
  auto clock = testsupport::fake::NewFixedClock(2024, 2, 10);

  // No tenant record exists yet, so the fallback threshold of 3 applies; two months are due by
  // February, and the one missing is enough.
  auto with_default = Run(2024, clock);
  ASSERT_TRUE(with_default);
  EXPECT_TRUE(with_default->residences[0].is_delinquent) << "fewer months due than the threshold: any shortfall";

  tenants_->Put(entity::ReconstructTenant("t-1", "Villa", 5, 2, "", ""));
  Paid("1", 2024, {2});
  House("2");
  Paid("2", 2024, {2});  // January missing, threshold 2: month 1 decides
  House("3");
  Paid("3", 2024, {1});  // February missing, only one month old
  auto with_two = Run(2024, clock);
  ASSERT_TRUE(with_two);
  EXPECT_FALSE(ByHouse(*with_two)["1"].is_delinquent);
  EXPECT_TRUE(ByHouse(*with_two)["2"].is_delinquent);
  EXPECT_FALSE(ByHouse(*with_two)["3"].is_delinquent);

  // The tenant record with threshold 2 is still stored; only reading it fails. House 3 turns from
  // not delinquent to delinquent because 2 due months are fewer than the fallback 3.
  tenants_->fail_reads = true;
  auto unreadable = Run(2024, clock);
  ASSERT_TRUE(unreadable) << "a failed community read never fails the overview";
  EXPECT_TRUE(ByHouse(*unreadable)["3"].is_delinquent) << "back to the threshold of 3";
}

TEST_F(AnnualOverviewTest, NoResidencesAndLoadFailures) {
  auto clock = testsupport::fake::NewFixedClock(2024, 6, 1);
  auto empty = Run(2024, clock);
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_TRUE(empty->residences.empty());
  // The month list keeps its twelve entries without any house, and 0 of 0 must come out as 0.0.
  EXPECT_EQ(empty->monthly_delinquency.size(), 12u);
  EXPECT_DOUBLE_EQ(empty->monthly_delinquency[0].collection_rate, 0.0);
  EXPECT_DOUBLE_EQ(empty->collection_rate, 0.0);

  residences_->fail_reads = true;
  auto residences_down = Run(2024, clock);
  ASSERT_FALSE(residences_down);
  EXPECT_EQ(residences_down.error().Text(),
            "get annual overview: residences: residence find by tenant failed: store down");
  residences_->fail_reads = false;
  payments_->fail_reads = true;
  auto payments_down = Run(2024, clock);
  ASSERT_FALSE(payments_down);
  EXPECT_EQ(payments_down.error().Text(), "get annual overview: payments: payment list failed: store down");

  // 999 and 10000 lie just outside the four-digit years. The payments' fail_reads is still set, so
  // the "out of range" text also shows that a bad year is reported ahead of the store failure.
  for (int year : {0, 999, 10000, -2024}) {
    SCOPED_TRACE(year);
    auto got = Run(year, clock);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().Text().find("out of range"), std::string::npos) << got.error().Text();
  }
}

TEST(PercentOneDecimalTest, HalvesGoAwayFromZero) {
  // 1/16 and 1/8 are exact in binary, so 6.25 percent is a true tie; rounding halves to even would
  // give 6.2.
  EXPECT_DOUBLE_EQ(PercentOneDecimal(1.0 / 16), 6.3);  // 62.5 -> 63
  EXPECT_DOUBLE_EQ(PercentOneDecimal(1.0 / 8), 12.5);
  EXPECT_DOUBLE_EQ(PercentOneDecimal(2.0 / 3), 66.7);
  EXPECT_DOUBLE_EQ(PercentOneDecimal(1.0), 100.0);
}

}  // namespace
}  // namespace tolvia::application::payment
