/*
 * Runs the residence repository against a connected table and checks both what its calls answer
 * and what the stored items look like. Where the layout matters, a test writes through the
 * repository and reads the raw item back past it, so the writer is not judged by its own reader.
 * The repository works through an intercepting client that can shorten query pages and count
 * requests, while payments, tenants and raw reads use the store's own client. Nothing is cleaned
 * up afterwards: a tenant name made afresh for each test keeps the items apart.
 */
#include "internal/infrastructure/dynamodb/residence_repo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using entity::Residence;
using testsupport::InterceptingClient;

class ResidenceRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    // FindByTenant is compared with an exact list of houses, so the tenant must hold nothing but
    // what the running test wrote.
    tenant_ = testsupport::UniqueName("res");
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewResidenceRepo(client_, store_.table);
  }

  Residence Make(const std::string& house, const std::string& phone = "6123-4567") {
    auto r = entity::NewResidence(tenant_, house, "Dueño " + house, "Owner@Mail.com",
                                  vo::MoneyFromCents(2500), phone, "admin@x.com");
    EXPECT_TRUE(r);
    return *r;
  }

  // The house goes into the key as given, so callers pass the normalised form: "A1", even for a
  // residence made as "A-1".
  std::optional<Json> Stored(const std::string& house) {
    return testsupport::RawGet(store_, ResidencePK(tenant_, house), "METADATA");
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<ResidenceRepo> repo_;
};

TEST_F(ResidenceRepoTest, CreateFindAndConflict) {
  Residence r = Make("A-1");
  ASSERT_TRUE(repo_->Create(base::Background(), r));
  // Comparing whole items catches an attribute too many as well as one missing or wrong.
  EXPECT_EQ(*Stored("A1"), *ResidenceToItem(r));
  // "A-1" and "A1" become the same house when the entity is built, so this second create meets the
  // key written by the first.
  auto twice = repo_->Create(base::Background(), Make("A1"));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().Text(), "dynamodb: conflict: residence already exists");
  auto found = repo_->FindByID(base::Background(), tenant_, "A1");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->ContactEmail(), "owner@mail.com");
  EXPECT_EQ((*found)->Phone(), "61234567");
  auto missing = repo_->FindByID(base::Background(), tenant_, "A-1");  // not normalised here
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

// Each house adds one residence and three payments, which gives 12 items for the tenant. At two
// items a page that takes at least 12 / 2 = 6 queries, the bound checked below. Stopping at the
// first page without a residence would lose houses.
TEST_F(ResidenceRepoTest, FindByTenantSkipsPaymentsOverEveryPage) {
  auto payments = NewPaymentRepo(store_.client, store_.table);
  for (const char* house : {"A2", "A10", "A1"}) {
    ASSERT_TRUE(repo_->Create(base::Background(), Make(house)));
    for (const char* month : {"2024-01", "2024-02", "2024-03"}) {
      auto p = entity::NewPayment(tenant_, house, vo::MoneyFromCents(2500), month);
      ASSERT_TRUE(payments->Create(base::Background(), *p));
    }
  }
  client_->SetQueryPageLimit(2);  // pages that hold payments only still lead on
  auto all = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(all) << all.error().Text();
  std::vector<std::string> houses;
  for (const auto& r : *all) houses.push_back(r.ResidenceID());
  // Byte order compares "A10" with "A2" at the second character, and '1' sorts before '2'. The
  // houses were created in another order, so the result can't come from insertion order.
  EXPECT_EQ(houses, (std::vector<std::string>{"A1", "A10", "A2"}));
  EXPECT_GE(client_->Count("Query"), 6);
  // A tenant without items is a success with an empty list, not an error.
  auto empty = repo_->FindByTenant(base::Background(), tenant_ + "none");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(ResidenceRepoTest, UpdateWritesTheFiveFieldsOfAnExistingResidenceOnly) {
  Residence r = Make("B1");
  ASSERT_TRUE(repo_->Create(base::Background(), r));
  // Owner name, e-mail and phone change here, then the fee and the status: together the five
  // fields of the test's name. The empty phone is there to show that an update can clear a stored
  // value.
  ASSERT_TRUE(r.UpdateOwner("Nueva Dueña", "nueva@mail.com", ""));
  ASSERT_TRUE(r.UpdateMonthlyFee(vo::MoneyFromCents(3000)));
  r.Deactivate();
  ASSERT_TRUE(repo_->Update(base::Background(), r));
  // The expected item comes from the changed entity in full, so the comparison also proves that
  // the update left the keys and the remaining attributes as they were created.
  Json want = *ResidenceToItem(r);
  want["phone"] = attr::S("");  // the update writes an empty phone; the builder leaves it out
  EXPECT_EQ(*Stored("B1"), want);
  auto read = repo_->FindByID(base::Background(), tenant_, "B1");
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->Phone(), "");
  EXPECT_EQ((*read)->MonthlyFee().Cents(), 3000);
  EXPECT_EQ((*read)->Status(), entity::kResidenceStatusInactive);

  // A residence deleted meanwhile is not brought back as a stub item.
  Residence gone = Make("B2");
  // B2 was never stored, which to the update looks the same as a residence deleted after it was
  // read.
  auto vanished = repo_->Update(base::Background(), gone);
  ASSERT_FALSE(vanished);
  EXPECT_TRUE(vanished.error() == ErrEntityNotFound());
  EXPECT_FALSE(Stored("B2"));
  // Create refuses a key that exists, so its success confirms that the failed update left nothing
  // behind.
  EXPECT_TRUE(repo_->Create(base::Background(), gone));
}

TEST_F(ResidenceRepoTest, DeleteRemovesOnlyTheResidenceItem) {
  Residence r = Make("C1");
  ASSERT_TRUE(repo_->Create(base::Background(), r));
  // The payment shares the residence's partition key and differs only in its sort key, so a delete
  // reaching beyond "METADATA" would take it too.
  auto payment = entity::NewPayment(tenant_, "C1", vo::MoneyFromCents(100), "2024-01");
  ASSERT_TRUE(NewPaymentRepo(store_.client, store_.table)->Create(base::Background(), *payment));
  ASSERT_TRUE(repo_->Delete(base::Background(), tenant_, "C1"));
  EXPECT_FALSE(Stored("C1"));
  EXPECT_TRUE(testsupport::RawGet(store_, ResidencePK(tenant_, "C1"), "PAYMENT#2024-01"));
  auto again = repo_->Delete(base::Background(), tenant_, "C1");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error() == ErrEntityNotFound());
  EXPECT_TRUE(repo_->Create(base::Background(), r));
}

// Out-of-range settings are stored as the defaults that apply, not as given, and each setting is
// judged alone: due day -4 with 12 months stores 5 and 12.
TEST_F(ResidenceRepoTest, TenantUpdateStoresEffectiveSettings) {
  auto tenants = NewTenantRepo(store_.client, store_.table);
  auto missing = tenants->FindByID(base::Background(), tenant_);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  entity::Tenant t = entity::ReconstructTenant(tenant_, "Villa Sol", 10, 2, "", "");
  ASSERT_TRUE(tenants->Create(base::Background(), t));
  auto twice = tenants->Create(base::Background(), t);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().Text(), "dynamodb: conflict: tenant already exists");

  // The expected numbers are text because DynamoDB's JSON format carries numbers as strings.
  struct Case {
    int due_day, months;
    std::string want_due, want_months;
  };
  // Both 0 and 32 fall back to due day 5, while 31 is kept as the upper edge. The last case must
  // stay last, or the due day read back after the loop changes with it.
  std::vector<Case> cases = {
      {0, 0, "5", "3"}, {32, -1, "5", "3"}, {-4, 12, "5", "12"}, {31, 12, "31", "12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.due_day) + "/" + std::to_string(c.months));
    entity::Tenant changed =
        entity::ReconstructTenant(tenant_, "Villa Luna", c.due_day, c.months, "Recordatorio", "");
    ASSERT_TRUE(tenants->Update(base::Background(), changed));
    auto stored = testsupport::RawGet(store_, TenantPK(tenant_), "METADATA");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["dueDay"], attr::NText(c.want_due));
    EXPECT_EQ((*stored)["delinquencyMonths"], attr::NText(c.want_months));
    EXPECT_EQ((*stored)["name"], attr::S("Villa Luna"));
    EXPECT_EQ((*stored)["reminderTemplate"], attr::S("Recordatorio"));
    // An empty template is stored as an empty string, not left out of the item.
    EXPECT_EQ((*stored)["delinquencyTemplate"], attr::S(""));
  }
  auto read = tenants->FindByID(base::Background(), tenant_);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->DueDay(), 31);
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
