// The batch runs on the local table with a house ID too long for the table's
// keys among five ordinary houses: that item fails alone with the user's text
// on the house ID field, and the five others are stored.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/extraordinary_payments.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/settlement/bulk_settle.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/repos.hpp"

namespace tolvia::application::settlement {
namespace {

namespace entity = domain::entity;

// DynamoDB allows 2048 bytes in a partition key and 1024 in a sort key. At 3000 one-byte
// characters this ID is over both limits, whichever key a house ID goes into.
const std::string kLongHouse(3000, 'L');
// The long house stands third on purpose: C1 and C2 come before it and C3 to C5 after it, so a run
// that stopped at the failure or undid its neighbours would show in the stored months. The list
// copies kLongHouse while it is initialized, so it must stay below that constant.
const std::vector<std::string> kHouses = {"C1", "C2", kLongHouse, "C3", "C4", "C5"};

// What a run said of each house: its failure texts (none when it had none).
using Failures = std::map<std::string, std::vector<std::string>>;

// The members are public because the table of cases forms pointers to them through LongHouseIDTest
// itself, which the language refuses for protected members when done from the derived test class.
class LongHouseIDTest : public ::testing::Test {
 public:
  // Runs once by the framework and again for each case of the first test, so it must stay
  // repeatable: every call takes a new tenant name and creates the five ordinary houses under it.
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("longhouse");
    payments_ = testsupport::NewPaymentRepo(store_.client, store_.table);
    residences_ = testsupport::NewResidenceRepo(store_.client, store_.table);
    tenants_ = testsupport::NewTenantRepo(store_.client, store_.table);
    ASSERT_TRUE(tenants_->Create(ctx_, entity::ReconstructTenant(tenant_, "Las Lomas", 5, 2, "", "")));
    for (const auto& house : kHouses) {
      if (house == kLongHouse) continue;  // no residence can be stored under it
      auto home = entity::NewResidence(tenant_, house, "Dueño " + house, "o-" + house + "@example.com",
                                       domain::vo::MoneyFromCents(3000), "");
      ASSERT_TRUE(home) << home.error().Text();
      ASSERT_TRUE(residences_->Create(ctx_, *home));
    }
  }

  // Two layers are unpacked here: the outer result says whether the read worked, the inner
  // optional whether the month has a payment. A failed read marks the test failed and answers
  // false.
  bool Stored(const std::string& house, const std::string& month) {
    auto got = payments_->FindByResidenceAndMonth(ctx_, tenant_, house, month);
    EXPECT_TRUE(got) << got.error().Text();
    return got && got->has_value();
  }

  // The asynchronous use case is built around the synchronous one and reports through events,
  // which are read until Receive gives nothing more.
  Failures BulkRegistration() {
    auto sync = payment::NewBulkRegisterPayments(Receipts());
    auto async = payment::NewBulkRegisterPaymentsAsync(sync, payments_, residences_);
    std::vector<payment::BulkPaymentInput> inputs;
    for (const auto& house : kHouses) inputs.push_back({tenant_, house, 3000, "2025-03", "t@example.com"});
    auto run = async->Execute(ctx_, tenant_, inputs, "PAY-1");
    EXPECT_TRUE(run);
    Failures out;
    if (!run) return out;
    while (auto e = run->events->Receive()) {
      if (auto* p = std::get_if<payment::BulkPaymentProgressEvent>(&*e); p && p->status == "failed") {
        // Texts are appended rather than overwritten, so a house reported twice would give two
        // entries and no longer match the single text expected.
        out[p->residence_id].push_back(p->error);
      }
    }
    async->WaitIdle();
    return out;
  }

  Failures BulkSettlement() {
    auto settle = NewBulkSettlePayments(payments_, residences_, nullptr);
    BulkSettleInput in{"STL-1", tenant_, {}, "Condonación", "t@example.com"};
    for (const auto& house : kHouses) in.residences.push_back({house, {"2025-03"}});
    auto run = settle->Execute(ctx_, in);
    EXPECT_TRUE(run);
    Failures out;
    if (!run) return out;
    while (auto e = run->events->Receive()) {
      if (auto* p = std::get_if<SettleProgressEvent>(&*e); p && p->status == "failed") {
        out[p->residence_id].push_back(p->error);
      }
    }
    settle->WaitIdle();
    return out;
  }

  // Unlike the two batch roads, this one answers directly with its items. All of them are copied
  // without a status filter, so an item for an ordinary house, or a second one for the long house,
  // would break the comparison with the expected map.
  Failures MonthRange() {
    auto range = payment::NewRegisterExtraordinaryPayments(Receipts());
    payment::ExtraordinaryPaymentInput in{tenant_, {}, "2025-03", "2025-04", "t@example.com"};
    for (const auto& house : kHouses) in.residences.push_back({house, 0});
    auto result = range->Execute(ctx_, in);
    EXPECT_TRUE(result) << result.error().Text();
    Failures out;
    if (!result) return out;
    for (const auto& item : result->items) out[item.house_id].push_back(item.error);
    // Five ordinary houses times two months, 2025-03 and 2025-04, make 10; the long house adds
    // nothing.
    EXPECT_EQ(result->succeeded, 10);
    return out;
  }

  // The stores of every registration road here; no receipts.
  payment::ReceiptDeps Receipts() const {
    return {.payments = payments_, .residences = residences_, .tenants = tenants_};
  }

  base::Context ctx_ = base::Background();
  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<domain::repository::ResidenceRepository> residences_;
  std::shared_ptr<domain::repository::TenantRepository> tenants_;
};

TEST_F(LongHouseIDTest, TheLongHouseFailsAloneAndItsNeighboursAreStored) {
  struct Case {
    const char* name;
    Failures (LongHouseIDTest::*run)();
    std::vector<std::string> months;
  };
  const std::vector<Case> cases = {
      {"bulk registration", &LongHouseIDTest::BulkRegistration, {"2025-03"}},
      {"bulk settlement", &LongHouseIDTest::BulkSettlement, {"2025-03"}},
      {"month range", &LongHouseIDTest::MonthRange, {"2025-03", "2025-04"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tenant for each case keeps the roads apart. Otherwise the settlement of 2025-03 would
    // meet the payments the bulk registration had just stored for the same houses.
    SetUp();
    const Failures failures = (this->*c.run)();
    // The maps must be equal as a whole: one key, the long house, with exactly one text, even for
    // the month range, which asks two months of it.
    const Failures expected = {{kLongHouse, {testsupport::ErrKeyTooLong().Text()}}};
    EXPECT_EQ(failures, expected);
    for (const auto& house : kHouses) {
      if (house == kLongHouse) continue;
      for (const auto& month : c.months) EXPECT_TRUE(Stored(house, month)) << house << " " << month;
    }
  }
}

// A single registration has no batch to report into, so the refusal is the call's own error, with
// the field name that lets a caller point at the input. The same use case object then registers C1
// for the same month.
TEST_F(LongHouseIDTest, ASingleRegistrationRefusesTheLongHouseOnItsField) {
  auto single = payment::NewRegisterPayment(Receipts());
  auto registered = single->Execute(ctx_, {tenant_, kLongHouse, 3000, "2025-03", {}, "t@example.com", ""});
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().Code(), base::ErrorCode::kValidation);
  EXPECT_EQ(registered.error().Field(), "houseId");
  auto ordinary = single->Execute(ctx_, {tenant_, "C1", 3000, "2025-03", {}, "t@example.com", ""});
  ASSERT_TRUE(ordinary) << ordinary.error().Text();
  EXPECT_TRUE(Stored("C1", "2025-03"));
}

}  // namespace
}  // namespace tolvia::application::settlement
