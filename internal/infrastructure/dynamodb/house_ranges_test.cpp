// The whole-community reads as DynamoDB pages them: through the paging proxy
// (a page ends after its budget of items read, before the filter), with the
// budget scaled down to a community small enough to seed quickly, so that the
// community spans as many pages as a large one does at 1 MB. Each read is
// counted in requests in sequence and in all, and answers what DynamoDB
// Local's own pages answer.

#include "internal/infrastructure/dynamodb/house_ranges.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/base/time.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/testsupport/paged_store.hpp"
#include "internal/testsupport/round_trips.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

using namespace domain;
using repository::PaymentMonths;
using testsupport::RoundTrips;

constexpr int kHouses = 60;
constexpr int kYears = 2;  // 2023 and 2024, every month
// About 40 payment items a page: the community is some 40 pages long, as
// 2,000 houses with 10 years are some 70 pages at 1 MB.
constexpr std::size_t kPageBytes = 16 * 1024;
// Long enough that the requests a read sends together overlap on any machine.
constexpr auto kHold = std::chrono::milliseconds(150);

class HouseRangesPagingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::LoadServicesEnv()) return;
    tenant_ = testsupport::UniqueName("paged");
    auto direct = testsupport::ConnectStore();
    auto residences = NewResidenceRepo(direct.client, direct.table);
    std::vector<entity::Payment> payments;
    for (int h = 1; h <= kHouses; ++h) {
      const std::string house = "P" + std::to_string(h);
      ASSERT_TRUE(residences->Create(base::Background(),
                                     entity::ReconstructResidence(tenant_, house, "Dueño " + house, {}, {},
                                                                  vo::MoneyFromCents(4500),
                                                                  h % 7 == 0 ? entity::kResidenceStatusInactive
                                                                             : entity::kResidenceStatusActive,
                                                                  "admin@x.com")));
      for (int year = 2023; year < 2023 + kYears; ++year) {
        for (int m = 1; m <= 12; ++m) {
          const auto status = (h + m) % 5 == 0 ? entity::kPaymentStatusPending : entity::kPaymentStatusConfirmed;
          payments.push_back(entity::ReconstructPaymentWithDescription(
              fmt::format("PAY-{}-{}{:02d}", house, year, m), tenant_, house, vo::MoneyFromCents(4500),
              base::MonthKey(year, m), base::FromCivil(year, m, 3), status, "LOTE-1", "tesorero@x.com",
              "Pago de mensualidad"));
        }
      }
    }
    auto failed = NewPaymentRepo(direct.client, direct.table)->BatchCreate(base::Background(), payments);
    ASSERT_TRUE(failed && failed->empty());
  }

  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    ASSERT_FALSE(tenant_.empty());
    paging_ = testsupport::ConnectPagedStore(kPageBytes, kHold);
  }

  // Runs `read` through the paging proxy, counting its requests.
  void Count(const std::function<void(const std::shared_ptr<TableClient>&)>& read) {
    paging_.trips->Reset();
    read(paging_.store.client);
  }

  inline static std::string tenant_;
  testsupport::PagedStore paging_;
};

template <class T, class Builder>
std::vector<Json> AsItems(const std::vector<T>& list, Builder build) {
  std::vector<Json> out;
  for (const T& record : list) out.push_back(*build(record));
  return out;
}

TEST_F(HouseRangesPagingTest, TheProxyPagesAFilteredWalkAsTheCloudDoes) {
  // The residences as one walk over every page, each page after the one before.
  Json request = PrefixQuery(paging_.store.table, kGSI1Keys, GSI1PK(tenant_), "HOUSE#");
  request["FilterExpression"] = "SK = :metadata";
  request["ExpressionAttributeValues"][":metadata"] = cloud::attr::S(kMetadataSK);
  Count([&](const auto& client) {
    auto items = QueryAllPages(base::Background(), *client, request);
    ASSERT_TRUE(items) << items.error().Text();
    EXPECT_EQ(items->size(), static_cast<std::size_t>(kHouses));
  });
  EXPECT_GE(paging_.trips->Chain(), 30) << "pages of the budget read before the filter";
  EXPECT_EQ(paging_.trips->Chain(), paging_.trips->Requests());

  // The same query straight to DynamoDB Local: its own pages end after what they return.
  auto direct = QueryAllPages(base::Background(), *paging_.direct.client, request);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->size(), static_cast<std::size_t>(kHouses));
}

TEST_F(HouseRangesPagingTest, EachWholeCommunityReadTakesFewPagesInSequenceAndAnswersAsBefore) {
  struct Case {
    const char* name;
    // The read's answer, as stored items in order.
    std::function<std::vector<Json>(const std::shared_ptr<TableClient>&, const std::string&)> read;
    std::size_t size;
  };
  const std::size_t houses = kHouses;
  const std::size_t payments = kHouses * 12 * kYears;
  auto pending = [](const std::vector<entity::Payment>& list) {
    std::size_t n = 0;
    for (const auto& p : list) n += p.Status() == entity::kPaymentStatusPending ? 1 : 0;
    return n;
  };
  const std::vector<Case> cases = {
      {"the residence list",
       [](const auto& client, const std::string& table) {
         auto got = NewResidenceRepo(client, table)->FindByTenant(base::Background(), tenant_);
         EXPECT_TRUE(got) << got.error().Text();
         return got ? AsItems(*got, ResidenceToItem) : std::vector<Json>{};
       },
       houses},
      {"the ledger of a year (the annual overview)",
       [](const auto& client, const std::string& table) {
         auto got = NewCommunityLedgerRepo(client, table)->ReadLedger(base::Background(), tenant_,
                                                                     PaymentMonths::Year(2024));
         EXPECT_TRUE(got.residences && got.payments);
         std::vector<Json> out;
         if (got.residences) out = AsItems(*got.residences, ResidenceToItem);
         if (got.payments) {
           for (Json& p : AsItems(*got.payments, PaymentToItem)) out.push_back(std::move(p));
         }
         return out;
       },
       houses + payments / kYears},
      {"the ledger of a range (the dashboard)",
       [](const auto& client, const std::string& table) {
         auto got = NewCommunityLedgerRepo(client, table)->ReadLedger(base::Background(), tenant_,
                                                                     PaymentMonths::Range("2023-11", "2024-12"));
         EXPECT_TRUE(got.residences && got.payments);
         std::vector<Json> out;
         if (got.residences) out = AsItems(*got.residences, ResidenceToItem);
         if (got.payments) {
           for (Json& p : AsItems(*got.payments, PaymentToItem)) out.push_back(std::move(p));
         }
         return out;
       },
       houses + kHouses * 14},
      {"the confirmed payments of 24 months (the income statement)",
       [](const auto& client, const std::string& table) {
         auto got = NewPaymentRepo(client, table)
                        ->FindConfirmedPaymentsByMonthRange(base::Background(), tenant_, "2023-01", "2024-12");
         EXPECT_TRUE(got) << got.error().Text();
         return got ? AsItems(*got, PaymentToItem) : std::vector<Json>{};
       },
       0},
      {"every house's payments of 24 months (the collection report)",
       [](const auto& client, const std::string& table) {
         std::vector<std::string> ids;
         for (int h = 1; h <= kHouses; ++h) ids.push_back("P" + std::to_string(h));
         std::vector<Json> out;
         for (auto& house : NewPaymentRepo(client, table)
                                ->FindByResidencesAndDateRange(base::Background(), tenant_, ids, "2023-01",
                                                               "2024-12")) {
           EXPECT_FALSE(house.error) << house.error.Text();
           for (Json& p : AsItems(house.payments, PaymentToItem)) out.push_back(std::move(p));
         }
         return out;
       },
       payments},
  };
  auto all = NewPaymentRepo(paging_.direct.client, paging_.direct.table)->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), payments);
  const std::size_t confirmed = payments - pending(*all);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Json> expected = c.read(paging_.direct.client, paging_.direct.table);
    EXPECT_EQ(expected.size(), c.size == 0 ? confirmed : c.size);
    std::vector<Json> got;
    Count([&](const auto& client) { got = c.read(client, paging_.store.table); });
    EXPECT_EQ(got, expected) << "the same records in the same order";
    // Some 40 pages, answered in rounds: a page from each end, then the
    // ranges between, 16 at a time, in 4 rounds or, as the order in which the
    // pages of one round come back decides how the rest is cut, 5. One page
    // after another, the same read takes 30 and more.
    EXPECT_LE(paging_.trips->Chain(), 6) << paging_.trips->Describe();
    EXPECT_LE(paging_.trips->Requests(), 80);
    std::printf("  %-62s %2d in sequence, %3d requests\n", c.name, paging_.trips->Chain(), paging_.trips->Requests());
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
