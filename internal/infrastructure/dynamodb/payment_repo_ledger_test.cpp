#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/base/time.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/store_test_support.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using repository::PaymentMonths;
using storetest::InterceptingClient;

// Every residence and payment as its stored item, so that two lists compare
// record for record, in order.
template <class T, class Builder>
std::vector<Json> Items(const base::Result<std::vector<T>>& list, Builder build) {
  std::vector<Json> out;
  if (!list) return out;
  for (const T& record : *list) out.push_back(*build(record));
  return out;
}

class CommunityLedgerRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = storetest::ConnectStore();
    tenant_ = testsupport::UniqueName("ledger");
    client_ = std::make_shared<InterceptingClient>(store_.client);
    ledger_ = NewCommunityLedgerRepo(client_, store_.table);
    residences_ = NewResidenceRepo(store_.client, store_.table);
    payments_ = NewPaymentRepo(store_.client, store_.table);
  }

  void House(const std::string& tenant, const std::string& house,
             const entity::ResidenceStatus& status = entity::kResidenceStatusActive) {
    auto email = vo::NewEmail("dueno." + house + "@example.com");
    auto phone = vo::NewPhoneNumber("6000-" + std::to_string(1000 + house.size()));
    ASSERT_TRUE(email && phone);
    ASSERT_TRUE(residences_->Create(
        base::Background(), entity::ReconstructResidence(tenant, house, "Dueño " + house, *email, *phone,
                                                         vo::MoneyFromCents(4500), status, "admin@x.com")));
  }

  void Pay(const std::string& tenant, const std::string& house, const std::string& month,
           const entity::PaymentStatus& status = entity::kPaymentStatusConfirmed) {
    ASSERT_TRUE(payments_->Create(
        base::Background(),
        entity::ReconstructPaymentWithDescription("PAY-" + house + "-" + month, tenant, house,
                                                  vo::MoneyFromCents(4500), month,
                                                  base::FromCivil(2024, 2, 3, 15, 4, 5), status, "BATCH-1",
                                                  "tesorero@x.com", "Pago de marzo")));
  }

  // Items that share the community's partition of GSI1 without being houses
  // or payments, and one of another kind under the houses' own keys.
  void OtherKinds() {
    const std::string pk = TenantPK(tenant_);
    storetest::RawPut(store_, {{"PK", attr::S(pk)}, {"SK", attr::S("TRANSACTION#t1")},
                               {"GSI1PK", attr::S(GSI1PK(tenant_))},
                               {"GSI1SK", attr::S("TRANSACTION#2024-03-01T00:00:00Z")},
                               {"amount", attr::NText("900")}, {"status", attr::S("confirmed")}});
    storetest::RawPut(store_, {{"PK", attr::S(pk)}, {"SK", attr::S("USER#ana@x.com")},
                               {"GSI1PK", attr::S(GSI1PK(tenant_))}, {"GSI1SK", attr::S("USER#ana@x.com")},
                               {"status", attr::S("active")}});
    storetest::RawPut(store_, {{"PK", attr::S("NOTIFY#n1")}, {"SK", attr::S("NOTIFY#n1")},
                               {"GSI1PK", attr::S(GSI1PK(tenant_))},
                               {"GSI1SK", attr::S("NOTIFICATION#A1#2024-03-05")},
                               {"month", attr::S("2024-03")}, {"status", attr::S("sent")}});
    storetest::RawPut(store_, {{"PK", attr::S(ResidencePK(tenant_, "A1"))}, {"SK", attr::S("NOTE#1")},
                               {"GSI1PK", attr::S(GSI1PK(tenant_))}, {"GSI1SK", attr::S("HOUSE#A1#NOTE#1")},
                               {"status", attr::S("confirmed")}, {"text", attr::S("portón")}});
  }

  // Query requests that began a walk (no ExclusiveStartKey).
  int WalksStarted() const {
    int walks = 0;
    for (const Json& request : client_->Requests("Query")) walks += request.contains("ExclusiveStartKey") ? 0 : 1;
    return walks;
  }

  storetest::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<CommunityLedgerRepo> ledger_;
  std::shared_ptr<ResidenceRepo> residences_;
  std::shared_ptr<PaymentRepo> payments_;
};

TEST_F(CommunityLedgerRepoTest, OneWalkOverManyPagesGivesWhatTheTwoListsGive) {
  for (const char* house : {"A2", "A10", "A1"}) House(tenant_, house);
  House(tenant_, "B1", entity::kResidenceStatusInactive);
  for (const char* house : {"A1", "A2", "A10", "B1"}) {
    for (const char* month : {"2023-12", "2024-01", "2024-06", "2024-12", "2025-01", "2025-02"}) {
      Pay(tenant_, house, month);
    }
  }
  Pay(tenant_, "A1", "2024-03", entity::kPaymentStatusPending);
  Pay(tenant_, "A2", "2024-04", entity::kPaymentStatusCancelled);
  Pay(tenant_, "A10", "2024-05", entity::kPaymentStatusSettled);
  Pay(tenant_, "Z9", "2024-07");  // a payment of a house without its record
  OtherKinds();
  const std::string neighbour = tenant_ + "-n";
  House(neighbour, "A1");
  Pay(neighbour, "A1", "2024-01");

  struct Case {
    const char* name;
    PaymentMonths months;
  };
  const std::vector<Case> cases = {
      {"a year", PaymentMonths::Year(2024)},
      {"a range across years", PaymentMonths::Range("2023-12", "2024-01")},
      {"a range of one month", PaymentMonths::Range("2025-02", "2025-02")},
      {"a year without payments", PaymentMonths::Year(2019)},
  };
  const auto base_residences = residences_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(base_residences) << base_residences.error().Text();
  ASSERT_EQ(base_residences->size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected_payments =
        c.months.kind == PaymentMonths::Kind::kYear
            ? payments_->FindByTenantAndYear(base::Background(), tenant_, c.months.year)
            : payments_->FindByMonthRange(base::Background(), tenant_, c.months.first_month,
                                          c.months.last_month);
    ASSERT_TRUE(expected_payments) << expected_payments.error().Text();

    client_ = std::make_shared<InterceptingClient>(store_.client);
    client_->SetQueryPageLimit(3);  // many pages, some holding nothing the call keeps
    ledger_ = NewCommunityLedgerRepo(client_, store_.table);
    auto got = ledger_->ReadLedger(base::Background(), tenant_, c.months);
    ASSERT_TRUE(got.residences) << got.residences.error().Text();
    ASSERT_TRUE(got.payments) << got.payments.error().Text();
    EXPECT_EQ(Items(got.residences, ResidenceToItem), Items(base_residences, ResidenceToItem));
    EXPECT_EQ(Items(got.payments, PaymentToItem), Items(expected_payments, PaymentToItem));
    EXPECT_EQ(WalksStarted(), 1) << "one walk over the partition";
    EXPECT_GT(client_->Count("Query"), 5) << "the walk followed every page";
  }
}

TEST_F(CommunityLedgerRepoTest, AnUnreadableItemFailsOnlyItsOwnHalf) {
  struct Case {
    const char* name;
    bool bad_residence;  // else a bad payment
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a residence", true, "unmarshal residence: unmarshal residence monthly fee: "},
      {"a payment", false, "unmarshal payment: invalid payment dateLogged: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tenant = testsupport::UniqueName("ledger-bad");
    House(tenant, "A1");
    Pay(tenant, "A1", "2024-02");
    if (c.bad_residence) {
      Json item = *ResidenceToItem(entity::ReconstructResidence(
          tenant, "A2", "Dueño", {}, {}, vo::MoneyFromCents(1), entity::kResidenceStatusActive, ""));
      item["monthlyFee"] = attr::S("45.00");
      storetest::RawPut(store_, item);
    } else {
      Json item = *PaymentToItem(entity::ReconstructPayment("PAY-X", tenant, "A1", vo::MoneyFromCents(1),
                                                            "2024-03", base::Now(),
                                                            entity::kPaymentStatusConfirmed, "", ""));
      item["dateLogged"] = attr::S("ayer");
      storetest::RawPut(store_, item);
    }
    auto got = ledger_->ReadLedger(base::Background(), tenant, PaymentMonths::Year(2024));
    ASSERT_FALSE(c.bad_residence ? got.residences.has_value() : got.payments.has_value());
    const std::string text = c.bad_residence ? got.residences.error().Text() : got.payments.error().Text();
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    if (c.bad_residence) {
      ASSERT_TRUE(got.payments) << got.payments.error().Text();
      EXPECT_EQ(got.payments->size(), 1u);
    } else {
      ASSERT_TRUE(got.residences) << got.residences.error().Text();
      EXPECT_EQ(got.residences->size(), 1u);
    }
  }
}

TEST(CommunityLedgerRepoFailureTest, AFailedWalkFailsBothHalvesAsTheTwoListsWould) {
  auto ledger = NewCommunityLedgerRepo(nullptr, "tolvia");  // every request fails
  auto year = ledger->ReadLedger(base::Background(), "t-1", PaymentMonths::Year(2024));
  ASSERT_FALSE(year.residences);
  ASSERT_FALSE(year.payments);
  EXPECT_EQ(year.residences.error().Text(), "residence find by tenant failed: dynamodb: no table client");
  EXPECT_EQ(year.payments.error().Text(), "payment find by tenant and year failed: dynamodb: no table client");
  auto range = ledger->ReadLedger(base::Background(), "t-1", PaymentMonths::Range("2024-01", "2024-12"));
  ASSERT_FALSE(range.payments);
  EXPECT_EQ(range.payments.error().Text(), "find payments by month range failed: dynamodb: no table client");
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
