// The annual overview and the dashboard on the local table: the one read of
// the community's partition answers exactly what the two separate lists
// answer, over a partition of many pages that also holds other records.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/repos.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;
using testsupport::Json;
using testsupport::InterceptingClient;

// Writes every field of the overview as text, rows in their given order, so one string comparison
// covers values and order alike and a mismatch prints both sides. fmt prints a double with enough
// digits to tell it from any other, so rates must match exactly.
std::string Describe(const AnnualOverviewOutput& o) {
  std::string s = fmt::format("year {} houses {} fully {} rate {}\n", o.year, o.total_residences,
                              o.fully_paid_count, o.collection_rate);
  for (const auto& r : o.residences) {
    s += fmt::format("{} {} {} [{}] {}/{} {}\n", r.house_id, r.owner_name, r.monthly_fee_cents,
                     fmt::join(r.paid_months, ","), r.total_paid, r.total_months, r.is_delinquent);
  }
  for (const auto& m : o.monthly_delinquency) {
    s += fmt::format("{} d{} p{} of {} {}\n", m.month, m.delinquent_count, m.paid_count, m.total_residences,
                     m.collection_rate);
  }
  return s;
}

// Rows are written in list order here too, so a different ranking of the delinquent houses fails
// the comparison.
std::string Describe(const DashboardOutput& o) {
  std::string s = fmt::format("collected {} owed {} health {}\n", o.monthly_collection, o.total_outstanding,
                              o.health_index);
  for (const auto& d : o.top_delinquent) {
    s += fmt::format("{} {} {} {}\n", d.house_id, d.owner_name, d.monthly_fee, d.total_debt);
  }
  for (const auto& m : o.historical_trend) s += fmt::format("{} {}\n", m.month, m.total);
  return s;
}

// Each test seeds a community under its own tenant name, then reads it through clients that record
// their queries.
class OnePassServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("onepass");
    // A failed ASSERT inside Seed returns only from Seed, but gtest does not run the test body
    // after a fatal failure during SetUp.
    Seed();
  }

  // Houses 1..12 (11 and 12 inactive) with payments from 2023-11 to 2025-03 in
  // mixed statuses and gaps, charges, and records of other kinds in the same
  // partition.
  void Seed() {
    const base::Context ctx = base::Background();
    ASSERT_TRUE(testsupport::NewTenantRepo(store_.client, store_.table)
                    ->Create(ctx, entity::ReconstructTenant(tenant_, "Las Lomas", 5, 2, "", "")));
    auto residences = testsupport::NewResidenceRepo(store_.client, store_.table);
    auto payments = testsupport::NewPaymentRepo(store_.client, store_.table);
    std::vector<entity::Payment> batch;
    for (int h = 1; h <= 12; ++h) {
      const std::string house = fmt::format("C{}", h);
      // Owner and fee differ by house (2100 cents for C1, 3200 for C12), so a mix-up between
      // houses shows in the compared text.
      ASSERT_TRUE(residences->Create(
          ctx, entity::ReconstructResidence(tenant_, house, "Dueño " + house, {}, {},
                                            domain::vo::MoneyFromCents(2000 + 100 * h),
                                            h > 10 ? entity::kResidenceStatusInactive : entity::kResidenceStatusActive,
                                            "")));
      // Covers 17 months: the first test lets all of 2023 and 2024 through, the second stops the
      // loop at 2025-04.
      for (base::YearMonth ym{2023, 11}; ym.year < 2025 || ym.month <= 3; ym = base::AddMonths(ym, 1)) {
        // A fixed formula, so each run seeds the same pattern. For C1, 2023-11 gives 2063 % 9 = 2,
        // a cancelled payment, and 2024-01 gives 2034 % 9 = 0, no payment at all.
        const int pick = (h * 7 + ym.month * 3 + ym.year) % 9;
        // C4 gets no payment for the first half of 2024 whatever `pick` is. With January unpaid
        // and all twelve months due, the 2024 overview finds it delinquent at any threshold.
        if (pick == 0 || (h == 4 && ym.year == 2024 && ym.month <= 6)) continue;  // unpaid months
        // Pending and cancelled payments are stored but do not make a month paid, so both ways of
        // reading have to lead to the same filtering. Picks 4 to 8 are confirmed.
        const entity::PaymentStatus status = pick == 1   ? entity::kPaymentStatusPending
                                             : pick == 2 ? entity::kPaymentStatusCancelled
                                             : pick == 3 ? entity::kPaymentStatusSettled
                                                         : entity::kPaymentStatusConfirmed;
        const std::string month = base::MonthKey(ym.year, ym.month);
        // A settled payment is stored with amount 0 and still makes its month paid, since the
        // overview looks at the status and not at the amount.
        batch.push_back(entity::ReconstructPayment(
            fmt::format("PAY-{}-{}", house, month), tenant_, house,
            domain::vo::MoneyFromCents(status == entity::kPaymentStatusSettled ? 0 : 2000 + 100 * h), month,
            base::FromCivil(ym.year, ym.month, 4), status, "", ""));
      }
    }
    // Success of the call is not enough: the returned list must be empty too, or part of the seed
    // would be missing.
    auto failed = payments->BatchCreate(ctx, batch);
    ASSERT_TRUE(failed && failed->empty());
    auto charges = testsupport::NewChargeRepo(store_.client, store_.table);
    // These matter to the dashboard, whose use case takes a charge repository; the overview takes
    // none.
    for (auto [house, y, m] : {std::tuple{"C1", 2025, 1}, {"C2", 2025, 2}, {"C3", 2024, 12}}) {
      auto charge = entity::NewChargeWithDate(tenant_, house, domain::vo::MoneyFromCents(1500), "Multa",
                                              base::FromCivil(y, m, 10));
      ASSERT_TRUE(charge && charges->Save(ctx, *charge));
    }
    namespace attr = testsupport::attr;
    // A decoy in the community's index partition: it carries a monthPaid without being a payment,
    // so a read that took it for one could count it for March 2024.
    testsupport::RawPut(store_, {{"PK", attr::S(testsupport::TenantPK(tenant_))},
                                      {"SK", attr::S("TRANSACTION#t1")},
                                      {"GSI1PK", attr::S(testsupport::GSI1PK(tenant_))},
                                      {"GSI1SK", attr::S("TRANSACTION#2024-03-01T00:00:00Z")},
                                      {"monthPaid", attr::S("2024-03")}});
    // A second decoy, with a sort key that begins like one of house C1 and a status of
    // "confirmed". A read that accepts whatever starts with HOUSE# has to drop it.
    testsupport::RawPut(store_, {{"PK", attr::S(testsupport::ResidencePK(tenant_, "C1"))},
                                      {"SK", attr::S("NOTE#1")},
                                      {"GSI1PK", attr::S(testsupport::GSI1PK(tenant_))},
                                      {"GSI1SK", attr::S("HOUSE#C1#NOTE#1")},
                                      {"status", attr::S("confirmed")}});
  }

  // A client that makes pages of a few items, and the walks over the
  // community's GSI1 partition that it saw begin (a walk may go on as key
  // ranges of that partition, and look up its last key with a Limit of one).
  std::shared_ptr<InterceptingClient> PagingClient() {
    auto client = std::make_shared<InterceptingClient>(store_.client);
    // Seven items a page make the repositories continue from page to page, so an answer built from
    // the first page alone would be found out.
    client->SetQueryPageLimit(7);
    return client;
  }
  static int PartitionWalks(const InterceptingClient& client) {
    int walks = 0;
    for (const Json& r : client.Requests("Query")) {
      // Only the opening request of a walk passes: a following page has ExclusiveStartKey, the
      // lookup of a last key has Limit, and a key range has BETWEEN in its condition.
      if (r.value("IndexName", "") == "GSI1" && !r.contains("ExclusiveStartKey") && !r.contains("Limit") &&
          r.value("KeyConditionExpression", "").find("BETWEEN") == std::string::npos) {
        ++walks;
      }
    }
    return walks;
  }

  testsupport::Store store_;
  std::string tenant_;
};

TEST_F(OnePassServicesTest, TheOverviewOfEachYearAnswersAsTheTwoListsDo) {
  // This date reaches each outcome of MonthsDue: 12 for 2023 and 2024, 2 for 2025 and 0 for 2026.
  // The seeded payments for March 2025 are then paid in advance.
  auto clock = testsupport::fake::NewFixedClock(2025, 2, 10);
  for (int year : {2023, 2024, 2025, 2026}) {
    SCOPED_TRACE(year);
    // One client for each way of reading keeps their recorded requests apart, so the walks can be
    // counted separately.
    auto two = PagingClient();
    auto one = PagingClient();
    auto by_lists = NewGetAnnualOverview(NewSeparateListsLedger(testsupport::NewResidenceRepo(two, store_.table),
                                                                testsupport::NewPaymentRepo(two, store_.table)),
                                         testsupport::NewTenantRepo(two, store_.table), clock)
                        ->Execute(base::Background(), {tenant_, year});
    auto by_one_read = NewGetAnnualOverview(testsupport::NewCommunityLedgerRepo(one, store_.table),
                                            testsupport::NewTenantRepo(one, store_.table), clock)
                           ->Execute(base::Background(), {tenant_, year});
    ASSERT_TRUE(by_lists) << by_lists.error().Text();
    ASSERT_TRUE(by_one_read) << by_one_read.error().Text();
    // Twelve houses less the inactive C11 and C12. It also keeps two empty overviews from passing
    // as equal.
    EXPECT_EQ(by_one_read->total_residences, 10);
    EXPECT_EQ(Describe(*by_one_read), Describe(*by_lists));
    // Each walk starts with a page from each end of the partition.
    EXPECT_EQ(PartitionWalks(*two), 2 * 2);
    // The single read opens 2 requests where the separate lists open 4. Equal text alone would not
    // show that both halves came from one walk.
    EXPECT_EQ(PartitionWalks(*one), 2 * 1);
  }
}

TEST_F(OnePassServicesTest, TheDashboardAnswersAsTheTwoListsDo) {
  // February reaches back to December of the year before; May does not.
  for (auto [y, m] : {std::pair{2025, 2}, {2024, 5}, {2024, 12}}) {
    SCOPED_TRACE(fmt::format("{}-{}", y, m));
    // The clock chooses the month, since the call passes nothing but the tenant.
    auto clock = testsupport::fake::NewFixedClock(y, m, 10);
    auto two = PagingClient();
    auto one = PagingClient();
    auto by_lists = NewGetDashboardKPIs(NewSeparateListsLedger(testsupport::NewResidenceRepo(two, store_.table),
                                                               testsupport::NewPaymentRepo(two, store_.table)),
                                        testsupport::NewTenantRepo(two, store_.table),
                                        testsupport::NewChargeRepo(two, store_.table), clock)
                        ->Execute(base::Background(), {tenant_});
    auto by_one_read = NewGetDashboardKPIs(testsupport::NewCommunityLedgerRepo(one, store_.table),
                                           testsupport::NewTenantRepo(one, store_.table),
                                           testsupport::NewChargeRepo(one, store_.table), clock)
                           ->Execute(base::Background(), {tenant_});
    ASSERT_TRUE(by_lists) << by_lists.error().Text();
    ASSERT_TRUE(by_one_read) << by_one_read.error().Text();
    // If no house were delinquent, the comparison below would prove nothing about that list.
    EXPECT_FALSE(by_one_read->top_delinquent.empty());
    EXPECT_EQ(Describe(*by_one_read), Describe(*by_lists));
    // Each walk starts with a page from each end of the partition.
    EXPECT_EQ(PartitionWalks(*two), 2 * 2);
    // The charge repository uses the counted client as well, so a charge query that opened a plain
    // walk over GSI1 would break this count.
    EXPECT_EQ(PartitionWalks(*one), 2 * 1);
  }
}

}  // namespace
}  // namespace tolvia::application::payment
