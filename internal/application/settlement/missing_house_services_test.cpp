// The roads that store a payment, a settlement or a charge, for a house the
// community has no residence record of (another community's house, a house
// deleted before the call), on the local table: each is refused as not found
// and nothing is stored under that house.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "internal/application/charge/charge.hpp"
#include "internal/application/payment/extraordinary_payments.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/application/settlement/bulk_settle.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/repos.hpp"

namespace tolvia::application::settlement {
namespace {

namespace entity = domain::entity;

// What a road told its caller about the house asked: the failure's kind and text.
struct Told {
  // The defaults are what a road returns when it wrongly accepts the house: kInternal with no text
  // never equals an expected kNotFound, so an acceptance shows as a mismatch.
  base::ErrorCode code = base::ErrorCode::kInternal;
  std::string text;
  bool operator==(const Told&) const = default;
};
// Lets the test framework print a mismatch as the code's name and the quoted text; it finds the
// operator because it stands in the same namespace as Told.
std::ostream& operator<<(std::ostream& os, const Told& t) {
  return os << base::CodeName(t.code) << " \"" << t.text << "\"";
}
Told Of(const base::Error& err) { return {err.Code(), err.Text()}; }

// The methods named after roads share one signature, house in and Told out, so a single table of
// cases can drive them. They are public because that table takes their addresses through this
// class.
class MissingHouseTest : public ::testing::Test {
 public:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("nohouse");
    // Built from the unique tenant name, so it differs from it. No tenant record is created for
    // it, only its house Z1.
    other_tenant_ = tenant_ + "x";
    payments_ = testsupport::NewPaymentRepo(store_.client, store_.table);
    residences_ = testsupport::NewResidenceRepo(store_.client, store_.table);
    tenants_ = testsupport::NewTenantRepo(store_.client, store_.table);
    charges_ = testsupport::NewChargeRepo(store_.client, store_.table);
    ASSERT_TRUE(tenants_->Create(ctx_, entity::ReconstructTenant(tenant_, "Las Lomas", 5, 2, "", "")));
    AddHouse(tenant_, "A1");
    // Z1 does exist, but under the other tenant, so a check that looked for the house ID without
    // its community would wrongly accept it.
    AddHouse(other_tenant_, "Z1");  // another community's house
    AddHouse(tenant_, "D1");
    // The later count of zero items under D1 also relies on this delete leaving nothing in the
    // house's partition.
    ASSERT_TRUE(residences_->Delete(ctx_, tenant_, "D1"));  // deleted before the call
  }

  // A failed ASSERT here leaves only this helper: the test is marked failed, but SetUp goes on
  // with its next line.
  void AddHouse(const std::string& tenant, const std::string& house) {
    auto home = entity::NewResidence(tenant, house, "Dueño " + house, "o-" + house + "@example.com",
                                     domain::vo::MoneyFromCents(3000), "");
    ASSERT_TRUE(home) << home.error().Text();
    ASSERT_TRUE(residences_->Create(ctx_, *home));
  }

  // Every item stored under the community's partition of `house`.
  std::size_t StoredUnder(const std::string& house) {
    // Asks the table directly instead of through a repository, so that items of every kind in the
    // partition are counted: the residence record, payments and charges alike. The consistent read
    // makes sure that a write finished just before is seen.
    base::Json request = {{"TableName", store_.table},
                          {"KeyConditionExpression", "PK = :pk"},
                          {"ExpressionAttributeValues",
                           {{":pk", testsupport::attr::S(testsupport::ResidencePK(tenant_, house))}}},
                          {"ConsistentRead", true}};
    auto answer = store_.client->Query(ctx_, request);
    EXPECT_TRUE(answer) << answer.error().Text();
    // A failed query also gives 0, the number the refused houses should have, but the EXPECT above
    // has then already failed the test.
    return answer ? (*answer)["Items"].size() : 0;
  }

  // The roads, each for `house` (and, in the batches, A1 beside it).
  Told Register(const std::string& house) {
    auto uc = payment::NewRegisterPayment(Receipts());
    auto made = uc->Execute(ctx_, {tenant_, house, 3000, "2025-03", {}, "t@example.com", ""});
    return made ? Told{} : Of(made.error());
  }
  Told Settle(const std::string& house) {
    auto uc = payment::NewSettlePayment(Receipts());
    auto made = uc->Execute(ctx_, {tenant_, house, "2025-03", "Condonación", "t@example.com"});
    return made ? Told{} : Of(made.error());
  }
  Told Charge(const std::string& house) {
    auto uc = charge::NewRegisterCharge(charges_, residences_, tenants_, nullptr, nullptr, nullptr);
    auto made = uc->Execute(ctx_, {tenant_, house, 1500, "Multa", {}, "t@example.com"});
    return made ? Told{} : Of(made.error());
  }
  // The failure lines of the run's completion about `house` (one per month).
  Told BulkSettle(const std::string& house) {
    auto uc = NewBulkSettlePayments(payments_, residences_, nullptr);
    BulkSettleInput in{"STL-1", tenant_, {{"A1", {"2025-03"}}, {house, {"2025-03", "2025-04"}}}, "Condonación",
                       "t@example.com"};
    auto run = uc->Execute(ctx_, in);
    if (!run) return Of(run.error());
    // The run as a whole is accepted, so there is no single error to convert. The code is set by
    // hand to fit the expected value, and the comparison really rests on the text gathered from
    // the completion event.
    Told told{base::ErrorCode::kNotFound, ""};
    std::vector<std::string> progress;
    while (auto e = run->events->Receive()) {
      if (auto* p = std::get_if<SettleProgressEvent>(&*e); p && p->status == "failed") {
        progress.push_back(p->residence_id + " " + p->error);
      }
      if (auto* done = std::get_if<SettleCompletedEvent>(&*e)) {
        // Two months of the missing house make 2. A1 must add none, even on the second run, for
        // D1, when its 2025-03 is already settled.
        EXPECT_EQ(done->failed, 2);
        for (const auto& line : done->errors) told.text += line + ";";
      }
    }
    uc->WaitIdle();
    // Progress has one failed event per month, without naming the month, so the same line is
    // expected twice; the completion's lines do carry it, as in "Z1/2025-03: residence not found".
    EXPECT_EQ(progress, (std::vector<std::string>{house + " residence not found", house + " residence not found"}));
    return told;
  }
  // The range reports a missing house once, not once per month: for Z1 the text is "Z1 residence
  // not found: Z1;". Every item is added, so one about A1 would break the match, although some of
  // its months are already taken by earlier runs.
  Told MonthRange(const std::string& house) {
    auto uc = payment::NewRegisterExtraordinaryPayments(Receipts());
    payment::ExtraordinaryPaymentInput in{tenant_, {{"A1", 0}, {house, 0}}, "2025-03", "2025-04", "t@example.com"};
    auto result = uc->Execute(ctx_, in);
    if (!result) return Of(result.error());
    Told told{base::ErrorCode::kNotFound, ""};
    for (const auto& item : result->items) told.text += item.house_id + " " + item.error + ";";
    return told;
  }

  // The stores of every registration road here; no receipts.
  payment::ReceiptDeps Receipts() const {
    return {.payments = payments_, .residences = residences_, .tenants = tenants_};
  }

  base::Context ctx_ = base::Background();
  testsupport::Store store_;
  std::string tenant_;
  std::string other_tenant_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<domain::repository::ResidenceRepository> residences_;
  std::shared_ptr<domain::repository::TenantRepository> tenants_;
  std::shared_ptr<domain::repository::ChargeRepository> charges_;
};

TEST_F(MissingHouseTest, EveryRoadRefusesAHouseTheCommunityDoesNotHaveAndStoresNothing) {
  const base::ErrorCode kNotFound = base::ErrorCode::kNotFound;
  struct Case {
    const char* road;
    Told (MissingHouseTest::*run)(const std::string& house);
    // A function rather than a value, because the batch texts contain the house ID, which changes
    // within a case.
    std::function<Told(const std::string& house)> expected;
  };
  // The order decides which road stores A1's months: the first three never touch A1, the bulk
  // settlement takes 2025-03, and the range then finds only 2025-04 free.
  const std::vector<Case> cases = {
      {"register payment", &MissingHouseTest::Register, [&](auto&) { return Told{kNotFound, "residence not found"}; }},
      {"settle month", &MissingHouseTest::Settle, [&](auto&) { return Told{kNotFound, "residence not found"}; }},
      {"register charge", &MissingHouseTest::Charge, [&](auto&) { return Told{kNotFound, "residence not found"}; }},
      {"bulk settlement", &MissingHouseTest::BulkSettle,
       [&](const std::string& h) {
         return Told{kNotFound, h + "/2025-03: residence not found;" + h + "/2025-04: residence not found;"};
       }},
      {"month range", &MissingHouseTest::MonthRange,
       [&](const std::string& h) { return Told{kNotFound, h + " residence not found: " + h + ";"}; }},
  };
  for (const Case& c : cases) {
    for (const std::string house : {"Z1", "D1"}) {
      SCOPED_TRACE(std::string(c.road) + " for " + house);
      EXPECT_EQ((this->*c.run)(house), c.expected(house));
      // Checked after each road, not once at the end, so that a stray item is traced to the road
      // that wrote it.
      EXPECT_EQ(StoredUnder(house), 0u);
    }
  }
  // The community's own house beside it took its months: its record, 2025-03
  // settled by the first bulk settlement, 2025-04 paid by the first range.
  EXPECT_EQ(StoredUnder("A1"), 3u);
}

}  // namespace
}  // namespace tolvia::application::settlement
