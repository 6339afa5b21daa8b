/*
 * Runs the dashboard use case against in-memory repositories and a clock fixed on a chosen day,
 * and checks its figures in cents. A test stores houses, payments and charges of community "t-1"
 * through the fixture's helpers, then calls Run, which builds a new use case over the same fakes,
 * so what is stored or switched between two runs shows in the next one. The date given to Run
 * decides the expected figures: it sets the current month, the months due so far and the year of
 * the trend. The last test checks the loaded month range alone, without repositories.
 */
#include "internal/application/payment/dashboard.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "internal/application/payment/annual_overview.hpp"
#include "internal/testsupport/fake/charge_repo.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;
namespace vo = domain::vo;

class DashboardTest : public ::testing::Test {
 protected:
  // The owner's name is derived from the house, so "D1" belongs to "Owner D1". The default fee of
  // 5000 is the unit behind most expected sums.
  void House(const std::string& house, std::int64_t fee = 5000,
             const entity::ResidenceStatus& status = entity::kResidenceStatusActive) {
    residences_->Put(
        entity::ReconstructResidence("t-1", house, "Owner " + house, {}, {}, vo::MoneyFromCents(fee), status, ""));
  }
  // The identifier joins house and month ("PAY-A12025-01"), so a second call for the same pair
  // names the same payment. The logged date is base::Now(), not the fixed clock; the expected
  // figures follow the month paid instead.
  void Pay(const std::string& house, const std::string& month, std::int64_t cents,
           const entity::PaymentStatus& status = entity::kPaymentStatusConfirmed) {
    payments_->Put(entity::ReconstructPayment("PAY-" + house + month, "t-1", house, vo::MoneyFromCents(cents), month,
                                              base::Now(), status, "", ""));
  }
  // A charge has a date in place of a month key, so 20 March 2025 counts in "2025-03". A failed
  // ASSERT_TRUE leaves only this helper; the calling test goes on.
  void Charge(const std::string& id, std::int64_t cents, base::Time date) {
    ASSERT_TRUE(charges_->Save(base::Background(),
                               entity::ReconstructCharge(id, "t-1", "Z1", vo::MoneyFromCents(cents), "Multa", date,
                                                         vo::kChargeStatusConfirmed, "")));
  }
  base::Result<DashboardOutput> Run(int y, int m, int d) {
    return NewGetDashboardKPIs(NewSeparateListsLedger(residences_, payments_), tenants_, charges_,
                               testsupport::fake::NewFixedClock(y, m, d))
        ->Execute(base::Background(), {"t-1"});
  }
  // Keeps the order of the list, so comparing the result checks the ranking as well as who is in
  // it.
  static std::vector<std::string> Debtors(const DashboardOutput& out) {
    std::vector<std::string> v;
    for (const auto& d : out.top_delinquent) v.push_back(d.house_id);
    return v;
  }

  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::ChargeRepo> charges_ = std::make_shared<testsupport::fake::ChargeRepo>();
};

// No community is stored, so the threshold of 3 applies, and in March exactly three months are
// due. Owing money and being delinquent are separate here: A2 owes two months yet counts as
// healthy.
TEST_F(DashboardTest, MarchWithPaidSettledPendingAndCancelledMonths) {
  House("A2");   // paid January: not delinquent (threshold 3, only January decides)
  House("A10");  // nothing paid January: delinquent, owes 2 months
  House("B1");   // January settled, February and March paid: healthy
  House("C1");   // pending January, cancelled February: unpaid, delinquent, owes 3
  House("D1", 8000);  // paid April in advance only: owes 3 x 8000
  // An inactive house enters neither the outstanding total nor the five houses of the health
  // index, although it has unpaid months.
  House("Z9", 5000, entity::kResidenceStatusInactive);
  Pay("A2", "2025-01", 5000);
  Pay("A10", "2025-02", 5000);
  Pay("A10", "2025-03", 5000);
  Pay("B1", "2025-01", 0, entity::kPaymentStatusSettled);
  Pay("B1", "2025-02", 5000);
  Pay("B1", "2025-03", 5000);
  Pay("C1", "2025-01", 5000, entity::kPaymentStatusPending);
  Pay("C1", "2025-02", 5000, entity::kPaymentStatusCancelled);
  Pay("C1", "2025-03", 5000, entity::kPaymentStatusPending);
  Pay("D1", "2025-04", 8000);
  Pay("Z9", "2025-03", 1111);  // inactive house: still collected
  Charge("c1", 700, base::FromCivil(2025, 3, 20));
  Charge("c2", 300, base::FromCivil(2025, 1, 5));

  auto out = Run(2025, 3, 15);
  ASSERT_TRUE(out) << out.error().Text();
  // March: A10 5000 + B1 5000 + Z9 1111 + charge 700; C1's pending March counts nowhere.
  EXPECT_EQ(out->monthly_collection, 11811);
  // A2 owes Feb+Mar, A10 Jan, C1 three, D1 three x 8000.
  EXPECT_EQ(out->total_outstanding, 2 * 5000 + 5000 + 3 * 5000 + 3 * 8000);
  // Ranked by debt: 24000, 15000, 5000. A2 owes 10000, more than A10, but is missing because it is
  // not delinquent.
  EXPECT_EQ(Debtors(*out), (std::vector<std::string>{"D1", "C1", "A10"}));
  EXPECT_EQ(out->top_delinquent[0].monthly_fee, 8000);
  EXPECT_EQ(out->top_delinquent[0].total_debt, 24000);
  EXPECT_EQ(out->top_delinquent[0].owner_name, "Owner D1");
  EXPECT_DOUBLE_EQ(out->health_index, 40.0);  // A2 and B1 of five active houses
  ASSERT_EQ(out->historical_trend.size(), 12u);
  EXPECT_EQ(out->historical_trend[0].month, "2025-01");
  EXPECT_EQ(out->historical_trend[0].total, 5000 + 0 + 300) << "settled carries 0, pending counts nowhere";
  EXPECT_EQ(out->historical_trend[1].total, 10000) << "cancelled counts nowhere";
  EXPECT_EQ(out->historical_trend[3].total, 8000) << "a month paid in advance shows in its own month";
  EXPECT_EQ(out->historical_trend[11].month, "2025-12");
  EXPECT_EQ(out->historical_trend[11].total, 0);
}

// Cents are signed 64-bit, where overflow is undefined behaviour, so sums and products have to
// stop at the largest value.
TEST_F(DashboardTest, StoredAmountsAtTheEndOfTheRangeNeverWrapTheSums) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  House("A1");
  House("A2", kMax);  // a fee another program stored: three unpaid months of it
  House("A3", kMax);
  Pay("A1", "2025-03", kMax);
  // With March paid, A2 still owes January and February, and A3 owes three months. Both debts pass
  // the limit by multiplication alone, before the houses are added up.
  Pay("A2", "2025-03", kMax);
  Charge("c1", kMax, base::FromCivil(2025, 3, 20));
  auto out = Run(2025, 3, 15);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(out->monthly_collection, kMax);
  EXPECT_EQ(out->historical_trend[2].total, kMax);
  EXPECT_EQ(out->total_outstanding, kMax);
  ASSERT_FALSE(out->top_delinquent.empty());
  EXPECT_EQ(out->top_delinquent[0].total_debt, kMax);
}

// In February only two months are due, fewer than the threshold of 3, so one unpaid month is
// enough. A2 lacks January and owes 5000; A3 lacks both and owes 10000, which puts it first.
TEST_F(DashboardTest, BeforeTheThresholdAnyUnpaidMonthIsDelinquent) {
  House("A1");
  House("A2");
  House("A3");
  Pay("A1", "2025-01", 5000);
  Pay("A1", "2025-02", 5000);
  Pay("A2", "2025-02", 5000);
  Pay("A3", "2024-12", 5000);  // loaded in February, enters no figure
  Charge("old", 900, base::FromCivil(2024, 12, 10));
  auto out = Run(2025, 2, 10);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(Debtors(*out), (std::vector<std::string>{"A3", "A2"}));
  EXPECT_EQ(out->total_outstanding, 5000 + 2 * 5000);
  EXPECT_EQ(out->monthly_collection, 10000);
  // January gives 5000 and February 10000. The December payment and charge would add 5900 if last
  // year's months leaked into the trend.
  std::int64_t trend = 0;
  for (const auto& m : out->historical_trend) trend += m.total;
  EXPECT_EQ(trend, 15000) << "December of last year enters no figure";
  // One healthy house of three is 33.33 percent, rounded to one decimal.
  EXPECT_DOUBLE_EQ(out->health_index, 33.3);
}

// All twenty houses owe the same 15000, so the order comes from the tie rule alone. Plain text
// order would put A10 right after A1; natural order puts A2 there and A10 tenth.
TEST_F(DashboardTest, DebtTiesInNaturalOrderAtMostFifteenAndTheCommunityThreshold) {
  for (int i = 1; i <= 20; ++i) House("A" + std::to_string(i));
  tenants_->Put(entity::ReconstructTenant("t-1", "Villa", 5, 0, "", ""));  // 0 acts as 3
  auto out = Run(2025, 3, 1);
  ASSERT_TRUE(out) << out.error().Text();
  ASSERT_EQ(out->top_delinquent.size(), 15u);
  EXPECT_EQ(out->top_delinquent[0].house_id, "A1");
  EXPECT_EQ(out->top_delinquent[1].house_id, "A2");
  EXPECT_EQ(out->top_delinquent[9].house_id, "A10");
  EXPECT_EQ(out->top_delinquent[14].house_id, "A15");
  EXPECT_EQ(out->health_index, 0.0);

  tenants_->Put(entity::ReconstructTenant("t-1", "Villa", 5, 6, "", ""));
  Pay("A1", "2025-01", 5000);
  // A1 still owes five months here but paid January, so it leaves the list, and one healthy house
  // of twenty gives 5.0.
  auto later = Run(2025, 6, 1);  // six months due, threshold six: only January decides
  ASSERT_TRUE(later);
  EXPECT_EQ(later->top_delinquent.size(), 15u);
  for (const auto& d : later->top_delinquent) EXPECT_NE(d.house_id, "A1");
  EXPECT_DOUBLE_EQ(later->health_index, 5.0);
}

// With no active house the health index must be 0 and not the result of dividing by zero, while
// collected money still counts.
TEST_F(DashboardTest, NoResidencesAndFailedLoads) {
  Pay("X1", "2025-05", 4000);
  auto out = Run(2025, 5, 2);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(out->health_index, 0.0);
  EXPECT_EQ(out->total_outstanding, 0);
  EXPECT_TRUE(out->top_delinquent.empty());
  EXPECT_EQ(out->monthly_collection, 4000);
  EXPECT_EQ(out->historical_trend.size(), 12u);

  tenants_->fail_reads = true;
  EXPECT_TRUE(Run(2025, 5, 2)) << "the community lookup never fails the call";
  payments_->fail_reads = true;
  auto failed = Run(2025, 5, 2);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "payment list failed: store down") << "the load's error, unwrapped";
  // Only one of the two reads may fail at a time: with both failing, the error returned would
  // depend on which finishes first.
  payments_->fail_reads = false;
  charges_->fail_reads = true;
  EXPECT_EQ(Run(2025, 5, 2).error().Text(), "find confirmed charges by month range failed: store down");
}

// Reaching back gives January and February three months up to the current one, as March has within
// its own year. The end stays at December, so months paid in advance are loaded too.
TEST(DashboardMonthRangeTest, JanuaryAndFebruaryReachBack) {
  EXPECT_EQ(DashboardMonthRange({.year = 2025, .month = 1}), (std::pair<std::string, std::string>{"2024-11", "2025-12"}));
  EXPECT_EQ(DashboardMonthRange({.year = 2025, .month = 2}), (std::pair<std::string, std::string>{"2024-12", "2025-12"}));
  EXPECT_EQ(DashboardMonthRange({.year = 2025, .month = 3}), (std::pair<std::string, std::string>{"2025-01", "2025-12"}));
}

}  // namespace
}  // namespace tolvia::application::payment
