/*
 * Checks that one ledger pass over a community returns what the separate residence and payment
 * lists return, and that it needs a bounded number of reads. The fixture seeds a freshly named
 * community through the plain store client while the ledger runs on an intercepting client, so
 * request and scan counts cover the pass alone. A test that counts replaces the client and the
 * ledger together, because a ledger keeps using the client it was built with. Where contents are
 * compared, the expected side is the separate lists' own answer. Key splitting and the failure
 * without a client are tested without a table.
 */
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "internal/base/time.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/house_ranges.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using repository::PaymentMonths;
using testsupport::InterceptingClient;

// Every residence and payment as its stored item, so that two lists compare
// record for record, in order.
template <class T, class Builder>
std::vector<Json> Items(const base::Result<std::vector<T>>& list, Builder build) {
  // A failed list comes out as an empty vector, and two failed lists would compare equal, so
  // callers assert success on both sides before they compare.
  std::vector<Json> out;
  if (!list) return out;
  for (const T& record : *list) out.push_back(*build(record));
  return out;
}

// Nothing here deletes what a test writes. Tests stay apart because SetUp, or the test itself,
// takes a fresh tenant name, and the tenant is part of the partition key that the lists read.
class CommunityLedgerRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("ledger");
    client_ = std::make_shared<InterceptingClient>(store_.client);
    ledger_ = NewCommunityLedgerRepo(client_, store_.table);
    residences_ = NewResidenceRepo(store_.client, store_.table);
    payments_ = NewPaymentRepo(store_.client, store_.table);
  }

  // The ASSERTs return from this helper only, so a failed write is reported but the calling test
  // goes on. The phone ends in 1000 plus the length of the ID, 6000-1003 for "A10", so IDs of
  // equal length share a number.
  void House(const std::string& tenant, const std::string& house,
             const entity::ResidenceStatus& status = entity::kResidenceStatusActive) {
    auto email = vo::NewEmail("dueno." + house + "@example.com");
    auto phone = vo::NewPhoneNumber("6000-" + std::to_string(1000 + house.size()));
    ASSERT_TRUE(email && phone);
    ASSERT_TRUE(residences_->Create(
        base::Background(), entity::ReconstructResidence(tenant, house, "Dueño " + house, *email, *phone,
                                                         vo::MoneyFromCents(4500), status, "admin@x.com")));
  }

  // The payment ID comes from house and month alone, so "PAY-A1-2024-01" can exist in several
  // tenants. The logged date is the same for each payment, which leaves the month as the only
  // thing that can place it in a year or range.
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
    testsupport::RawPut(store_, {{"PK", attr::S(pk)}, {"SK", attr::S("TRANSACTION#t1")},
                               {"GSI1PK", attr::S(GSI1PK(tenant_))},
                               {"GSI1SK", attr::S("TRANSACTION#2024-03-01T00:00:00Z")},
                               {"amount", attr::NText("900")}, {"status", attr::S("confirmed")}});
    testsupport::RawPut(store_, {{"PK", attr::S(pk)}, {"SK", attr::S("USER#ana@x.com")},
                               {"GSI1PK", attr::S(GSI1PK(tenant_))}, {"GSI1SK", attr::S("USER#ana@x.com")},
                               {"status", attr::S("active")}});
    // Sorts outside the "HOUSE#" keys, yet carries a month of 2024 that a filter on the month
    // alone would accept.
    testsupport::RawPut(store_, {{"PK", attr::S("NOTIFY#n1")}, {"SK", attr::S("NOTIFY#n1")},
                               {"GSI1PK", attr::S(GSI1PK(tenant_))},
                               {"GSI1SK", attr::S("NOTIFICATION#A1#2024-03-05")},
                               {"month", attr::S("2024-03")}, {"status", attr::S("sent")}});
    // Sorts inside house A1's own keys, after its METADATA record and before its PAYMENT ones, so
    // the pass does read it and has to drop it by its kind.
    testsupport::RawPut(store_, {{"PK", attr::S(ResidencePK(tenant_, "A1"))}, {"SK", attr::S("NOTE#1")},
                               {"GSI1PK", attr::S(GSI1PK(tenant_))}, {"GSI1SK", attr::S("HOUSE#A1#NOTE#1")},
                               {"status", attr::S("confirmed")}, {"text", attr::S("portón")}});
  }

  // How many items of the community's partition lie under the "HOUSE#" keys.
  long HouseItems(const std::string& tenant) const {
    Json request = {{"TableName", store_.table},
                    {"IndexName", "GSI1"},
                    {"KeyConditionExpression", "GSI1PK = :pk AND begins_with(GSI1SK, :sk)"},
                    {"ExpressionAttributeValues", {{":pk", attr::S(GSI1PK(tenant))}, {":sk", attr::S("HOUSE#")}}},
                    {"Select", "COUNT"}};
    long count = 0;
    // A count is paged like any other query: each answer covers its own page, so the sum is
    // complete only when no LastEvaluatedKey comes back.
    for (;;) {
      auto answer = store_.client->Query(base::Background(), request);
      // -1 marks a failed query, a value no real count can have.
      if (!answer) return -1;
      count += answer->value("Count", 0L);
      if (!answer->contains("LastEvaluatedKey")) return count;
      request["ExclusiveStartKey"] = (*answer)["LastEvaluatedKey"];
    }
  }

  // Query requests that read one key range of the pass.
  int RangeReads() const {
    // Later pages of a range carry ExclusiveStartKey and are left out, so a range read in three
    // pages counts once.
    int ranges = 0;
    for (const Json& request : client_->Requests("Query")) {
      const std::string condition = request.value("KeyConditionExpression", "");
      ranges += condition.find("BETWEEN") != std::string::npos && !request.contains("ExclusiveStartKey") ? 1 : 0;
    }
    return ranges;
  }

  // A residence item as the store writes it, its GSI1SK replaced when `gsi1sk` is given.
  void RawHouse(const std::string& tenant, const std::string& house, const std::string& gsi1sk = "") {
    Json item = *ResidenceToItem(entity::ReconstructResidence(tenant, house, "Dueño", {}, {}, vo::MoneyFromCents(4500),
                                                              entity::kResidenceStatusActive, ""));
    // Only the index key is replaced. The table key still comes from `house`, so two records can
    // share one GSI1SK and remain two items.
    if (!gsi1sk.empty()) item["GSI1SK"] = attr::S(gsi1sk);
    testsupport::RawPut(store_, item);
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<CommunityLedgerRepo> ledger_;
  std::shared_ptr<ResidenceRepo> residences_;
  std::shared_ptr<PaymentRepo> payments_;
};

// The seed puts 33 items under the "HOUSE#" keys: four house records, 28 payments and the note
// from OtherKinds.
TEST_F(CommunityLedgerRepoTest, OneWalkOverManyPagesGivesWhatTheTwoListsGive) {
  // Written out of key order on purpose of the comparison: as keys they sort A1, A10, A2.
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
  // This tenant's name begins with the other's, so a partition matched by prefix would let its
  // rows in. Its payment also has the same ID as one of tenant_'s.
  const std::string neighbour = tenant_ + "-n";
  House(neighbour, "A1");
  Pay(neighbour, "A1", "2024-01");

  struct Case {
    const char* name;
    PaymentMonths months;
  };
  // With this seed 2024 holds 16 payments (three months for each of four houses, plus the four
  // single ones), 2023-12 to 2024-01 holds 8, 2025-02 holds 4 and 2019 none. The residences do not
  // depend on the months: all four are expected even for 2019.
  const std::vector<Case> cases = {
      {"a year", PaymentMonths::Year(2024)},
      {"a range across years", PaymentMonths::Range("2023-12", "2024-01")},
      {"a range of one month", PaymentMonths::Range("2025-02", "2025-02")},
      {"a year without payments", PaymentMonths::Year(2019)},
  };
  const auto base_residences = residences_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(base_residences) << base_residences.error().Text();
  // The inactive B1 counts. Z9, which has only a payment, and the neighbour's A1 do not.
  ASSERT_EQ(base_residences->size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected_payments =
        c.months.kind == PaymentMonths::Kind::kYear
            ? payments_->FindByTenantAndYear(base::Background(), tenant_, c.months.year)
            : payments_->FindByMonthRange(base::Background(), tenant_, c.months.first_month,
                                          c.months.last_month);
    ASSERT_TRUE(expected_payments) << expected_payments.error().Text();

    // A fresh client starts the counts at zero for each case.
    client_ = std::make_shared<InterceptingClient>(store_.client);
    client_->SetQueryPageLimit(3);  // many pages, some holding nothing the call keeps
    ledger_ = NewCommunityLedgerRepo(client_, store_.table);
    auto got = ledger_->ReadLedger(base::Background(), tenant_, c.months);
    ASSERT_TRUE(got.residences) << got.residences.error().Text();
    ASSERT_TRUE(got.payments) << got.payments.error().Text();
    EXPECT_EQ(Items(got.residences, ResidenceToItem), Items(base_residences, ResidenceToItem));
    EXPECT_EQ(Items(got.payments, PaymentToItem), Items(expected_payments, PaymentToItem));
    // Each house item read once, but for the keys where the two end pages met
    // (a page at most) and the bounds each range reads and leaves to its neighbour.
    EXPECT_GE(client_->Scanned(), HouseItems(tenant_));
    // The 3 is the page limit set above, and the two per query allow for BETWEEN taking in both of
    // its ends.
    EXPECT_LE(client_->Scanned(), HouseItems(tenant_) + 3 + 2 * client_->Count("Query"));
    EXPECT_GT(client_->Count("Query"), 5) << "the walk followed every page";
  }
}

// Each case is seeded once and read with five page limits, because the limit decides where the two
// end pages stop and so which keys the ranges between them are cut from. A doubled or missed item
// breaks the ordered comparison with the lists.
TEST_F(CommunityLedgerRepoTest, KeyRangesMeetWithoutMissingOrDoublingAnItem) {
  struct Case {
    const char* name;
    std::function<void(const std::string& tenant)> seed;
    std::size_t residences;
    std::size_t payments;
  };
  const std::vector<Case> cases = {
      {"an empty community", [](const std::string&) {}, 0, 0},
      {"items lying exactly on every possible bound",
       [&](const std::string& tenant) {
         // House IDs of one or two digits, and records whose whole GSI1SK is
         // "HOUSE#" and such an ID: whatever bounds the pass picks, items sit on them.
         for (int n = 0; n < 110; ++n) {
           // n from 0 to 9 gives "0" to "9"; from 10 on it gives two digits, "00" for 10 up to
           // "99" for 109.
           const std::string id = n < 10 ? std::to_string(n) : fmt::format("{:02d}", n - 10);
           RawHouse(tenant, id);
           // House "02x", for example, keeps its own table key but sits in the index at the bare
           // key "HOUSE#02".
           RawHouse(tenant, id + "x", "HOUSE#" + id);
           // n = 0, 9, 18 and so on to 108 gives 13 payments, beside 2 x 110 = 220 records.
           if (n % 9 == 0) Pay(tenant, id, "2024-05");
         }
       },
       220, 13},
      {"odd house IDs and the ends of the range",
       [&](const std::string& tenant) {
         // Thirty numbered houses, eight odd IDs and two edge records make 40 residences; one
         // payment for each odd ID and one for A7 make 9.
         for (int n = 1; n <= 30; ++n) House(tenant, "A" + std::to_string(n));
         for (const char* id : {"", "Ñandú 3", "日本-1", "a b", "~x", "\x7f", "z\xc3\xa9", "\xf4\x8f\xbf\xbf"}) {
           RawHouse(tenant, id);
           Pay(tenant, id, "2024-01");
         }
         RawHouse(tenant, "edge-low", "HOUSE#");
         RawHouse(tenant, "edge-high", "HOUSE#\xf4\x8f\xbf\xbf");
         // '$' directly follows '#' in byte order, so this key comes after the whole "HOUSE#"
         // block.
         RawHouse(tenant, "outside", "HOUSE$");  // past the houses' keys: in neither list
         Pay(tenant, "A7", "2024-02");
       },
       40, 9},
      {"one house with many months",
       [&](const std::string& tenant) {
         House(tenant, "B1");
         for (int m = 1; m <= 12; ++m) Pay(tenant, "B1", base::MonthKey(2024, m));
         // Twelve months that a read of 2024 must leave out; their keys lie between the house
         // record and the 2024 payments.
         for (int m = 1; m <= 12; ++m) Pay(tenant, "B1", base::MonthKey(2023, m));
       },
       1, 12},
  };
  for (const Case& c : cases) {
    const std::string tenant = testsupport::UniqueName("ledger-ranges");
    c.seed(tenant);
    const auto residences = residences_->FindByTenant(base::Background(), tenant);
    const auto payments = payments_->FindByTenantAndYear(base::Background(), tenant, 2024);
    ASSERT_TRUE(residences && payments);
    // The sizes are pinned first, since the pass and the lists could otherwise agree on a seed
    // that was never fully written.
    ASSERT_EQ(residences->size(), c.residences) << c.name;
    ASSERT_EQ(payments->size(), c.payments) << c.name;
    for (int page_limit : {0, 1, 2, 5, 17}) {
      SCOPED_TRACE(fmt::format("{}, pages of {}", c.name, page_limit));
      client_ = std::make_shared<InterceptingClient>(store_.client);
      client_->SetQueryPageLimit(page_limit);
      ledger_ = NewCommunityLedgerRepo(client_, store_.table);
      auto got = ledger_->ReadLedger(base::Background(), tenant, PaymentMonths::Year(2024));
      ASSERT_TRUE(got.residences) << got.residences.error().Text();
      ASSERT_TRUE(got.payments) << got.payments.error().Text();
      EXPECT_EQ(Items(got.residences, ResidenceToItem), Items(residences, ResidenceToItem));
      EXPECT_EQ(Items(got.payments, PaymentToItem), Items(payments, PaymentToItem));
      if (page_limit == 0 || c.residences + c.payments == 0) {
        // In an empty community both end queries come back with nothing to continue from, so the
        // count is two at each page limit.
        EXPECT_EQ(client_->Count("Query"), 2) << "one page from each end holds it all";
      } else if (c.residences > 1 && HouseItems(tenant) > 4 * page_limit) {
        // Asked only where enough is left between the end pages: the 49 items of the odd IDs are
        // checked at a limit of 5 (49 > 20) but not at 17 (49 < 68). A single house is exempt, as
        // HouseKeyBounds need not find a bound inside one house.
        EXPECT_GT(RangeReads(), 1) << "what the two end pages left was read as several key ranges";
      }
    }
  }
}

// n bounds cut the keys into n + 1 ranges, so there must be fewer bounds than ranges asked for.
// `at_least` is a floor, not the exact number.
TEST(HouseKeyBoundsTest, BoundsLieStrictlyBetweenTheEndsInOrder) {
  struct Case {
    const char* name;
    std::string first, last;
    std::size_t at_least;  // bounds expected
  };
  // Three of the cases with floor 0 pass only with an empty result. Nothing lies strictly between
  // equal or reversed ends, and between two keys that share the byte c3 every key has that byte
  // too, which the plain text check refuses.
  const std::vector<Case> cases = {
      {"numbered houses", "HOUSE#H11#PAYMENT#2024-03", "HOUSE#H99#PAYMENT#2024-12", 15},
      {"lettered blocks", "HOUSE#A05#METADATA", "HOUSE#J50#PAYMENT#2024-01", 15},
      {"one house", "HOUSE#B1#METADATA", "HOUSE#B1#PAYMENT#2024-12", 0},
      {"the same key", "HOUSE#B1#METADATA", "HOUSE#B1#METADATA", 0},
      {"ends in the wrong order", "HOUSE#Z1#METADATA", "HOUSE#A1#METADATA", 0},
      {"a shared multi-byte start", "HOUSE#\xc3\x91" "a#METADATA", "HOUSE#\xc3\x93" "b#METADATA", 0},
      {"an empty house ID first", "HOUSE##METADATA", "HOUSE#Z9#METADATA", 3},
      {"bare range ends", "HOUSE#", "HOUSE#\xf4\x8f\xbf\xbf", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> bounds = HouseKeyBounds(c.first, c.last, kHouseRangesAfterFirstPages);
    EXPECT_GE(bounds.size(), c.at_least);
    EXPECT_LT(bounds.size(), static_cast<std::size_t>(kHouseRangesAfterFirstPages));
    for (std::size_t i = 0; i < bounds.size(); ++i) {
      // std::string compares its characters as unsigned bytes, the same order DynamoDB gives
      // string sort keys, so these checks hold for the index as well.
      EXPECT_LT(c.first, bounds[i]);
      EXPECT_LT(bounds[i], c.last);
      if (i > 0) {
        EXPECT_LT(bounds[i - 1], bounds[i]);
      }
      EXPECT_TRUE(bounds[i].starts_with("HOUSE#")) << bounds[i];
      // Read as unsigned char: where char is signed, bytes from 0x80 up would be negative and pass
      // the check.
      for (unsigned char ch : bounds[i]) EXPECT_LT(ch, 0x80) << "a bound is plain text: " << bounds[i];
    }
  }
}

TEST_F(CommunityLedgerRepoTest, AnUnreadableItemIsLeftOutOfItsOwnHalfOnly) {
  struct Case {
    const char* name;
    bool bad_residence;  // else a bad payment
  };
  const std::vector<Case> cases = {{"a residence", true}, {"a payment", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tenant for each case keeps the broken house of the first out of the second.
    const std::string tenant = testsupport::UniqueName("ledger-bad");
    House(tenant, "A1");
    Pay(tenant, "A1", "2024-02");
    if (c.bad_residence) {
      Json item = *ResidenceToItem(entity::ReconstructResidence(
          tenant, "A2", "Dueño", {}, {}, vo::MoneyFromCents(1), entity::kResidenceStatusActive, ""));
      // Text in place of a number makes decoding fail, while the keys stay right, so the pass
      // still meets the item.
      item["monthlyFee"] = attr::S("45.00");
      testsupport::RawPut(store_, item);
    } else {
      // The month lies inside the year read and differs from the good payment's, so the item
      // neither replaces that one nor drops out by its date.
      Json item = *PaymentToItem(entity::ReconstructPayment("PAY-X", tenant, "A1", vo::MoneyFromCents(1),
                                                            "2024-03", base::Now(),
                                                            entity::kPaymentStatusConfirmed, "", ""));
      item["dateLogged"] = attr::S("ayer");
      testsupport::RawPut(store_, item);
    }
    auto got = ledger_->ReadLedger(base::Background(), tenant, PaymentMonths::Year(2024));
    ASSERT_TRUE(got.residences) << got.residences.error().Text();
    ASSERT_TRUE(got.payments) << got.payments.error().Text();
    EXPECT_EQ(got.residences->size(), 1u);
    EXPECT_EQ(got.payments->size(), 1u);
  }
}

// Each half carries the error prefix of the list it stands for, and the payment prefix changes
// with the kind of months asked for, a year or a range.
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
