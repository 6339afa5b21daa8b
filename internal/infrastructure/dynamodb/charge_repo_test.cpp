/*
 * Runs the charge repository against a connected table service and checks both its answers and the
 * items it leaves stored. Each test takes its own tenant name, so charges saved by other tests
 * stay out of its house and month lists. The repository works through an intercepting client that
 * counts requests and can shrink query pages, while raw reads and writes go to the store directly
 * and bypass it.
 */
#include "internal/infrastructure/dynamodb/charge_repo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/base/log.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using entity::Charge;
using testsupport::InterceptingClient;

class ChargeRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("chg");
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewChargeRepo(client_, store_.table);
  }

  // Builds a charge without saving it. The identifier is CHG-, the house and the tail, so a tail
  // starting with A in house C1 gives CHG-C1-A...; a test that needs a known order sets the tail,
  // and an empty one becomes a unique name.
  Charge Make(const std::string& house, base::Time date, const std::string& id_tail = "",
              const vo::ChargeStatus& status = vo::kChargeStatusConfirmed) {
    std::string id =
        "CHG-" + house + "-" + (id_tail.empty() ? testsupport::UniqueName("c") : id_tail);
    return entity::ReconstructCharge(id, tenant_, house, vo::MoneyFromCents(1500), "Multa", date,
                                     status, "");
  }

  // Reads the item by its table key, so an assertion on it does not depend on FindByID and adds
  // nothing to the counts of client_.
  std::optional<Json> Stored(const Charge& c) {
    return testsupport::RawGet(store_, ResidencePK(c.TenantID(), c.HouseID()),
                             ChargeSK(c.ChargeID()));
  }

  static std::vector<std::string> Ids(const std::vector<Charge>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.ChargeID());
    return out;
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<ChargeRepo> repo_;
};

TEST_F(ChargeRepoTest, SaveStoresTheItemOnceAndFindByIDReadsIt) {
  // The concept has a blank on each side; the lookup below expects it back trimmed, as Multa.
  auto charge = entity::NewChargeWithDate(tenant_, "A-1", vo::MoneyFromCents(3000), " Multa ",
                                          base::FromCivil(2024, 3, 31, 23, 30, 0), "tes@x.com");
  ASSERT_TRUE(charge);
  ASSERT_TRUE(repo_->Save(base::Background(), *charge));
  EXPECT_EQ(*Stored(*charge), *ChargeToItem(*charge));
  auto again = repo_->Save(base::Background(), *charge);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "dynamodb: conflict: charge already exists");

  auto found = repo_->FindByID(base::Background(), charge->ChargeID());
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->Concept(), "Multa");
  EXPECT_EQ((*found)->TenantID(), tenant_);
  auto none = repo_->FindByID(base::Background(), testsupport::UniqueName("CHG-NONE"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // An index entry whose item carries another identifier answers nothing.
  std::string ghost = testsupport::UniqueName("CHG-GHOST");
  // GSI4PK answers to the ghost identifier while GSI4SK ends in the saved charge's sort key, so
  // the lookup is led to a key that names a different charge.
  testsupport::RawPut(
      store_,
      {{"PK", attr::S("GHOST#" + ghost)},
       {"SK", attr::S("x")},
       {"GSI4PK", attr::S("CHARGE#" + ghost)},
       {"GSI4SK", attr::S(ResidencePK(tenant_, "A1") + "#" + ChargeSK(charge->ChargeID()))}});
  auto mismatch = repo_->FindByID(base::Background(), ghost);
  ASSERT_TRUE(mismatch);
  EXPECT_FALSE(*mismatch);
  std::string bad = testsupport::UniqueName("CHG-BAD");
  testsupport::RawPut(store_, {{"PK", attr::S("BAD#" + bad)},
                             {"SK", attr::S("x")},
                             {"GSI4PK", attr::S("CHARGE#" + bad)},
                             {"GSI4SK", attr::S("TENANT#t#HOUSE#h#PAYMENT#x")}});
  // A GSI4SK that names a PAYMENT is an error quoting the text, not an empty answer.
  EXPECT_EQ(repo_->FindByID(base::Background(), bad).error().Text(),
            "invalid GSI4SK format: TENANT#t#HOUSE#h#PAYMENT#x");
}

TEST_F(ChargeRepoTest, RevertOnlyOnceAndOnlyAKnownCharge) {
  Charge charge = Make("B1", base::FromCivil(2024, 2, 1));
  ASSERT_TRUE(repo_->Save(base::Background(), charge));
  // Counts run on from earlier calls, so the test starts from their sum. Revert must add exactly
  // three requests over the three kinds together.
  int before = client_->Count("Query") + client_->Count("GetItem") + client_->Count("UpdateItem");
  ASSERT_TRUE(repo_->Revert(base::Background(), charge.ChargeID()));
  EXPECT_EQ(client_->Count("Query") + client_->Count("GetItem") + client_->Count("UpdateItem"),
            before + 3);
  // The expected item is the saved one with only status replaced, so a change to another attribute
  // fails the comparison.
  Json want = *ChargeToItem(charge);
  want["status"] = attr::S("reverted");
  EXPECT_EQ(*Stored(charge), want);

  auto twice = repo_->Revert(base::Background(), charge.ChargeID());
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().Text(),
            "dynamodb: conflict: charge is not confirmed and cannot be reverted");
  EXPECT_EQ(*Stored(charge), want);

  // The quote inside the identifier must come out escaped in the message.
  auto unknown = repo_->Revert(base::Background(), "CHG-NO\"PE");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "charge \"CHG-NO\\\"PE\" not found");
}

TEST_F(ChargeRepoTest, FindByResidenceListsEveryStatusInIdentifierOrder) {
  // b is both dated and saved before a, so only ordering by identifier puts a first. a is
  // reverted, which shows that this list does not filter by status.
  Charge b = Make("C1", base::FromCivil(2024, 1, 1), "B" + testsupport::UniqueName("x"));
  Charge a = Make("C1", base::FromCivil(2024, 5, 1), "A" + testsupport::UniqueName("x"),
                  vo::kChargeStatusReverted);
  ASSERT_TRUE(repo_->Save(base::Background(), b));
  ASSERT_TRUE(repo_->Save(base::Background(), a));
  auto list = repo_->FindByResidence(base::Background(), tenant_, "C1");
  ASSERT_TRUE(list);
  EXPECT_EQ(Ids(*list), (std::vector<std::string>{a.ChargeID(), b.ChargeID()}));
  // With one item per page the two charges cannot share an answer, so an equal result shows that
  // the pages are joined in order.
  client_->SetQueryPageLimit(1);
  auto paged = repo_->FindByResidence(base::Background(), tenant_, "C1");
  ASSERT_TRUE(paged);
  EXPECT_EQ(Ids(*paged), (std::vector<std::string>{a.ChargeID(), b.ChargeID()}));
}

TEST_F(ChargeRepoTest, ConfirmedChargesByMonthRangeFollowEveryPage) {
  // The dates sit on the month edges: one second separates feb from mar_first, and mar_last falls
  // late on the last day of March.
  Charge feb = Make("D1", base::FromCivil(2024, 2, 29, 23, 59, 59));
  Charge mar_first = Make("D1", base::FromCivil(2024, 3, 1, 0, 0, 0));
  Charge mar_last = Make("D2", base::FromCivil(2024, 3, 31, 23, 30, 0));
  Charge mar_reverted = Make("D2", base::FromCivil(2024, 3, 15), "", vo::kChargeStatusReverted);
  Charge apr = Make("D3", base::FromCivil(2024, 4, 1, 0, 0, 0));
  for (const Charge& c : {feb, mar_first, mar_last, mar_reverted, apr}) {
    ASSERT_TRUE(repo_->Save(base::Background(), c));
  }
  client_->SetQueryPageLimit(1);
  auto march =
      repo_->FindConfirmedChargesByMonthRange(base::Background(), tenant_, "2024-03", "2024-03");
  ASSERT_TRUE(march) << march.error().Text();
  auto ids = Ids(*march);
  // Both sides are sorted because the order within one month is not checked here.
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> want = {mar_first.ChargeID(), mar_last.ChargeID()};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids, want);
  EXPECT_GE(client_->Count("Query"), 3);

  auto spring =
      repo_->FindConfirmedChargesByMonthRange(base::Background(), tenant_, "2024-02", "2024-04");
  ASSERT_TRUE(spring);
  // Four of the five saved: the reverted March charge is left out.
  EXPECT_EQ(spring->size(), 4u);
  EXPECT_EQ(spring->front().ChargeID(), feb.ChargeID());  // by month first
  EXPECT_EQ(spring->back().ChargeID(), apr.ChargeID());
}

TEST_F(ChargeRepoTest, AMissingIndexOrTableIsAnErrorNotZero) {
  // Starts before the calls so that the last check sees whatever they log; the failures must show
  // in the result alone.
  base::log::ScopedCapture capture;
  // A table of its own, made here without GSI5.
  std::string table = testsupport::UniqueName("tolvia-nogsi5");
  Json create = {
      {"TableName", table},
      {"BillingMode", "PAY_PER_REQUEST"},
      {"AttributeDefinitions", Json::array({{{"AttributeName", "PK"}, {"AttributeType", "S"}},
                                            {{"AttributeName", "SK"}, {"AttributeType", "S"}}})},
      {"KeySchema", Json::array({{{"AttributeName", "PK"}, {"KeyType", "HASH"}},
                                 {{"AttributeName", "SK"}, {"KeyType", "RANGE"}}})}};
  auto made = store_.service->Call(base::Background(), "CreateTable", create);
  ASSERT_TRUE(made) << made.error().Text();
  auto no_index =
      NewChargeRepo(store_.client, table)
          ->FindConfirmedChargesByMonthRange(base::Background(), tenant_, "2024-01", "2024-12");
  (void)store_.service->Call(base::Background(), "DeleteTable", {{"TableName", table}});
  // Asserted only after the table is deleted, since a failing ASSERT_FALSE leaves the test at once
  // and would leave the table behind.
  ASSERT_FALSE(no_index);
  EXPECT_EQ(no_index.error().Text().rfind("find confirmed charges by month range failed: ", 0), 0u)
      << no_index.error().Text();

  auto no_table =
      NewChargeRepo(store_.client, testsupport::UniqueName("no-such-table"))
          ->FindConfirmedChargesByMonthRange(base::Background(), tenant_, "2024-01", "2024-12");
  ASSERT_FALSE(no_table);
  EXPECT_NE(no_table.error().Text().find("ResourceNotFoundException"), std::string::npos)
      << no_table.error().Text();
  EXPECT_TRUE(capture.sink().Records().empty());
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
