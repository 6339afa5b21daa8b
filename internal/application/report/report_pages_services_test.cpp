// The collection report and the income statement on the local table, read as
// DynamoDB pages them: through the paging proxy (a page ends after its budget
// of items read, before the filter), with the budget scaled down so that a
// community small enough to seed quickly spans as many pages as a large one
// does at 1 MB, and every request held for a round trip. Each report is
// counted in requests in sequence, and answers what it answers on DynamoDB
// Local's own pages.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/finance/period_summary.hpp"
#include "internal/application/report/delinquency_report.hpp"
#include "internal/application/report/income_statement.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/infrastructure/dynamodb/batch_writer.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"
#include "internal/testsupport/paged_store.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/round_trips.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::application::report {
namespace {

namespace entity = domain::entity;
namespace store = infrastructure::dynamodb;
namespace vo = domain::vo;
using testsupport::RoundTrips;

constexpr int kHouses = 60;
constexpr int kYears = 2;  // 2023 and 2024, every month
// About 40 payment items a page: the community is some 40 pages long, as
// 2,000 houses with 10 years are some 70 pages at 1 MB.
constexpr std::size_t kPageBytes = 16 * 1024;
// Enough transactions and charges in the range that each list alone is
// several pages long.
constexpr int kTransactions = 200;
constexpr int kCharges = 200;
// Long enough that the requests a report sends together overlap on any machine.
constexpr auto kHold = std::chrono::milliseconds(150);

class ReportPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::LoadServicesEnv()) return;
    tenant_ = testsupport::UniqueName("report-pages");
    const base::Context ctx = base::Background();
    auto direct = testsupport::ConnectStore();
    ASSERT_TRUE(store::NewTenantRepo(direct.client, direct.table)
                    ->Create(ctx, entity::ReconstructTenant(tenant_, "Villa Páginas", 5, 3, "", "")));
    auto residences = store::NewResidenceRepo(direct.client, direct.table);
    std::vector<entity::Payment> payments;
    for (int h = 1; h <= kHouses; ++h) {
      const std::string house = "P" + std::to_string(h);
      ASSERT_TRUE(residences->Create(
          ctx, entity::ReconstructResidence(tenant_, house, "Dueño " + house, {}, {}, vo::MoneyFromCents(4500),
                                            entity::kResidenceStatusActive, "admin@x.com")));
      for (int year = 2023; year < 2023 + kYears; ++year) {
        for (int m = 1; m <= 12; ++m) {
          const int pick = (h + m) % 10;
          if (pick == 0) continue;  // unpaid
          const auto status = pick == 1   ? entity::kPaymentStatusPending
                              : pick == 2 ? entity::kPaymentStatusSettled
                                          : entity::kPaymentStatusConfirmed;
          payments.push_back(entity::ReconstructPaymentWithDescription(
              fmt::format("PAY-{}-{}{:02d}", house, year, m), tenant_, house,
              vo::MoneyFromCents(pick == 2 ? 0 : 4500), base::MonthKey(year, m), base::FromCivil(year, m, 3),
              status, "LOTE-1", "tesorero@x.com", "Pago de mensualidad"));
        }
      }
    }
    auto failed = store::NewPaymentRepo(direct.client, direct.table)->BatchCreate(ctx, payments);
    ASSERT_TRUE(failed && failed->empty());

    std::vector<store::Json> puts;
    for (int i = 0; i < kTransactions; ++i) {
      const bool income = i % 3 == 0;
      auto item = store::TransactionToItem(entity::ReconstructTransaction(
          fmt::format("TX-{:04d}", i), tenant_, income ? vo::kTransactionTypeIncome : vo::kTransactionTypeExpense,
          vo::MoneyFromCents(1000 + i), fmt::format("Movimiento {} del periodo", i),
          income ? "Alquiler" : (i % 2 == 0 ? "Luz" : ""), base::FromCivil(2023 + i % 2, 1 + i % 12, 1 + i % 28),
          "tesorero@x.com"));
      ASSERT_TRUE(item);
      puts.push_back({{"PutRequest", {{"Item", std::move(*item)}}}});
    }
    for (int i = 0; i < kCharges; ++i) {
      auto item = store::ChargeToItem(entity::ReconstructCharge(
          fmt::format("CH-{:04d}", i), tenant_, "P" + std::to_string(1 + i % kHouses), vo::MoneyFromCents(700 + i),
          "Multa por ruido", base::FromCivil(2023 + i % 2, 1 + i % 12, 1 + i % 28, 15, 0, 0),
          i % 5 == 0 ? vo::kChargeStatusReverted : vo::kChargeStatusConfirmed, "tesorero@x.com"));
      ASSERT_TRUE(item);
      puts.push_back({{"PutRequest", {{"Item", std::move(*item)}}}});
    }
    ASSERT_TRUE(store::BatchWriteItemsWithResult(ctx, *direct.client, direct.table, puts).failed.empty());
  }

  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    ASSERT_FALSE(tenant_.empty());
    paging_ = testsupport::ConnectPagedStore(kPageBytes, kHold);
  }

  // The last event of a report; the requests it made are in paging_.trips when it ran paged.
  static GenerationEvent LastEvent(base::Result<Generation> generation) {
    GenerationEvent last;
    if (!generation) {
      ADD_FAILURE() << generation.error().Text();
      return last;
    }
    while (auto e = generation->events->Receive()) last = *e;
    return last;
  }

  GenerationEvent Collection(const testsupport::Store& at) {
    GenerateDelinquencyReport report(store::NewResidenceRepo(at.client, at.table),
                                     store::NewPaymentRepo(at.client, at.table),
                                     store::NewTenantRepo(at.client, at.table), clock_);
    return LastEvent(report.Execute(base::Background(), {"", tenant_, 1, 2023, 12, 2024}));
  }

  GenerationEvent Income(const testsupport::Store& at) {
    GenerateIncomeStatement report(
        store::NewTenantRepo(at.client, at.table),
        finance::NewCalculatePeriodSummary(store::NewTransactionRepo(at.client, at.table),
                                           store::NewPaymentRepo(at.client, at.table),
                                           store::NewChargeRepo(at.client, at.table), clock_->Location()));
    return LastEvent(report.Execute(base::Background(), {"", tenant_, 1, 2023, 12, 2024}));
  }

  inline static std::string tenant_;
  std::shared_ptr<testsupport::fake::FixedClock> clock_ = testsupport::fake::NewFixedClock(2024, 6, 15);
  testsupport::PagedStore paging_;
};

TEST_F(ReportPagesTest, EachReportTakesFewPagesInSequenceAndAnswersAsOnTheServicesOwnPages) {
  struct Case {
    const char* name;
    std::function<GenerationEvent(const testsupport::Store&)> run;
    const char* shown;  // a text of the answer, as the seeded records make it
  };
  // The collection report names its community; the income statement's fees
  // are B/. 45.00 for each confirmed month: 84 of every 10 houses' 120 months.
  const Case cases[] = {
      {"the collection report, 24 months", [this](const auto& at) { return Collection(at); }, "Villa Páginas"},
      {"the income statement, 24 months", [this](const auto& at) { return Income(at); }, "B/. 45360.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GenerationEvent expected = c.run(paging_.direct);
    ASSERT_EQ(expected.status, kStatusReady) << expected.error;
    EXPECT_NE(expected.email_html.find(c.shown), std::string::npos) << expected.email_html.substr(0, 2000);
    paging_.trips->Reset();
    const GenerationEvent got = c.run(paging_.store);
    ASSERT_EQ(got.status, kStatusReady) << got.error;
    EXPECT_EQ(got.email_html, expected.email_html) << "the same report";
    EXPECT_EQ(got.file_name, expected.file_name);
    // Answered in rounds: some 40 pages of the community's houses, a page
    // from each end, then the ranges between, 16 at a time, in 4 rounds or,
    // as the order in which the pages of one round come back decides how the
    // rest is cut, 5; the other reads (the other walk over the houses, the
    // community's record, the transactions' 4 and the charges' 5 pages) go
    // beside them in the same rounds. One read after another, each report
    // takes 15 and more.
    EXPECT_LE(paging_.trips->Chain(), 6) << paging_.trips->Describe();
    std::printf("  %-40s %2d in sequence, %3d requests\n", c.name, paging_.trips->Chain(), paging_.trips->Requests());
  }
}

TEST_F(ReportPagesTest, TheTransactionsAndTheChargesAloneSpanSeveralPages) {
  // What the bound above stands on: read one after another, these lists and
  // the payments would take more requests in sequence than the bound allows.
  const base::Context ctx = base::Background();
  paging_.trips->Reset();
  auto txs = store::NewTransactionRepo(paging_.store.client, paging_.store.table)
                 ->FindByPeriod(ctx, tenant_, base::FromCivil(2023, 1, 1), base::FromCivil(2025, 1, 1));
  ASSERT_TRUE(txs) << txs.error().Text();
  EXPECT_EQ(txs->size(), static_cast<std::size_t>(kTransactions));
  const int tx_pages = paging_.trips->Chain();
  paging_.trips->Reset();
  auto charges = store::NewChargeRepo(paging_.store.client, paging_.store.table)
                     ->FindConfirmedChargesByMonthRange(ctx, tenant_, "2022-12", "2025-01");
  ASSERT_TRUE(charges) << charges.error().Text();
  EXPECT_EQ(charges->size(), static_cast<std::size_t>(kCharges - kCharges / 5));
  const int charge_pages = paging_.trips->Chain();
  EXPECT_GE(tx_pages, 3);
  EXPECT_GE(charge_pages, 3);
  std::printf("  transactions %d pages, charges %d pages\n", tx_pages, charge_pages);
}

}  // namespace
}  // namespace tolvia::application::report
