// Keys over the table's limits on the local table: the service refuses a whole
// batched request for one such key, so the batched reads and writes answer
// that item alone with ErrKeyTooLong() and go on with the rest; the
// single-item lookup and create refuse it the same way.

#include "internal/infrastructure/dynamodb/key_limits.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/cloud/attr.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/infrastructure/dynamodb/batch_reader.hpp"
#include "internal/infrastructure/dynamodb/batch_writer.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/infrastructure/dynamodb/transact_writer.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;

// Runs without the table, on items built in memory. Each limit is tried at its last allowed byte
// and one byte beyond it, so a comparison that is off by one fails here.
TEST(KeyLimitsTest, MeasuresEveryKeyOfTheTableAndItsIndexesInUTF8Bytes) {
  const std::string two_byte = "ñ";  // two UTF-8 bytes
  struct Case {
    const char* name;
    Json item;
    bool over;
  };
  const std::vector<Case> cases = {
      {"partition key at its limit", {{"PK", attr::S(std::string(2048, 'a'))}, {"SK", attr::S("x")}}, false},
      {"partition key one byte over", {{"PK", attr::S(std::string(2049, 'a'))}, {"SK", attr::S("x")}}, true},
      {"sort key at its limit", {{"PK", attr::S("p")}, {"SK", attr::S(std::string(1024, 'a'))}}, false},
      {"sort key one byte over", {{"PK", attr::S("p")}, {"SK", attr::S(std::string(1025, 'a'))}}, true},
      {"1024 characters of two bytes", {{"PK", attr::S("p")}, {"SK", attr::S([&] {
                                           std::string s;
                                           // 1024 repeats of two bytes make 2048 bytes, twice the
                                           // sort key limit; a check that counted characters would
                                           // see 1024 and let the text pass.
                                           for (int i = 0; i < 1024; ++i) s += two_byte;
                                           return s;
                                         }())}},
       true},
      {"index sort key over", {{"PK", attr::S("p")}, {"SK", attr::S("s")}, {"GSI1SK", attr::S(std::string(1025, 'a'))}},
       true},
      {"index partition key over",
       {{"PK", attr::S("p")}, {"SK", attr::S("s")}, {"GSI5PK", attr::S(std::string(2049, 'a'))}}, true},
      {"index partition key may pass a sort key's limit",
       {{"PK", attr::S("p")}, {"SK", attr::S("s")}, {"GSI4PK", attr::S(std::string(2000, 'a'))}}, false},
      {"long attribute that is no key", {{"PK", attr::S("p")}, {"SK", attr::S("s")}, {"notes", attr::S(std::string(5000, 'a'))}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Error err = CheckKeyLimits(c.item);
    EXPECT_EQ(static_cast<bool>(err), c.over);
    // The code and the field come with the error itself, whichever attribute was too long: a long
    // GSI1SK is reported on "houseId" as well.
    if (c.over) {
      EXPECT_TRUE(IsKeyTooLong(err));
      EXPECT_EQ(err.Code(), base::ErrorCode::kValidation);
      EXPECT_EQ(err.Field(), "houseId");
    }
  }
  // The two-text form has the same bounds: either part alone is enough for a refusal, and both may
  // sit exactly at their limits.
  EXPECT_TRUE(CheckKeyLimits(std::string(2049, 'a'), "s"));
  EXPECT_TRUE(CheckKeyLimits("p", std::string(1025, 'a')));
  EXPECT_FALSE(CheckKeyLimits(std::string(2048, 'a'), std::string(1024, 'a')));
}

// Holds the connection and the tenant name of a test. The payment keys contain tenant_, so a name
// made afresh in SetUp keeps the items of one run apart from those another run left in the table.
class KeyLimitsServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("keylimit");
  }

  // Six payments of 2025-03; the third one's house ID is `long_length` characters.
  std::vector<domain::entity::Payment> SixPayments(std::size_t long_length) const {
    // The tests below rely on position 2 being the long one. A payment that cannot be built is
    // reported and left out, which would move the later ones forward.
    std::vector<domain::entity::Payment> out;
    for (int i = 0; i < 6; ++i) {
      const std::string house = i == 2 ? std::string(long_length, 'L') : "H" + std::to_string(i);
      auto p = domain::entity::NewPayment(tenant_, house, domain::vo::MoneyFromCents(3000), "2025-03",
                                          "t@example.com");
      EXPECT_TRUE(p) << p.error().Text();
      if (p) out.push_back(std::move(*p));
    }
    return out;
  }
  bool Stored(const domain::entity::Payment& p) const {
    // Reads the table by the payment's own keys, so a write counts only when the item is there,
    // whatever the writer answered.
    return testsupport::RawGet(store_, ResidencePK(tenant_, p.HouseID()), PaymentSK(p.MonthPaid())).has_value();
  }

  testsupport::Store store_;
  std::string tenant_;
};

TEST_F(KeyLimitsServicesTest, TheServiceRefusesAWholeBatchForOneLongKey) {
  // What the checks stand in front of: one long key fails every key of the request.
  Json keys = Json::array({TableKey(ResidencePK(tenant_, "H0"), PaymentSK("2025-03")),
                           TableKey(ResidencePK(tenant_, std::string(3000, 'L')), PaymentSK("2025-03"))});
  // Goes to store_.service directly, not through BatchGetItems. With 3000 characters the house
  // alone passes the 2048 bytes of a partition key, and the valid key of "H0" fails with it.
  auto answer = store_.service->BatchGetItem(base::Background(), {{"RequestItems", {{store_.table, {{"Keys", keys}}}}}});
  EXPECT_FALSE(answer);
}

TEST_F(KeyLimitsServicesTest, ABatchedReadAnswersTheLongKeyAloneAndReadsTheOthers) {
  std::vector<Json> keys;
  for (const auto& p : SixPayments(3000)) {
    // Only the five short houses are stored, since the table would refuse the long key. That key
    // still goes into the list below, so position 2 means the same payment in the request and in
    // the answer.
    if (p.HouseID().size() < 100) testsupport::RawPut(store_, *PaymentToItem(p));
    keys.push_back(TableKey(ResidencePK(tenant_, p.HouseID()), PaymentSK(p.MonthPaid())));
  }
  std::vector<KeyRead> reads = BatchGetItems(base::Background(), *store_.client, store_.table, keys);
  ASSERT_EQ(reads.size(), 6u);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(i);
    // The long key must have an error and no item, the other five an item and no error.
    if (i == 2) {
      EXPECT_TRUE(IsKeyTooLong(reads[i].error));
      EXPECT_FALSE(reads[i].item);
    } else {
      EXPECT_FALSE(reads[i].error) << reads[i].error.Text();
      EXPECT_TRUE(reads[i].item);
    }
  }
}

TEST_F(KeyLimitsServicesTest, BatchedWritesFailTheLongItemAloneAndWriteTheOthers) {
  // 900 characters fit every key; 1500 fit the table's keys but not the index
  // sort keys ("HOUSE#<house>#PAYMENT#<month>", "<PK>#<SK>"); 3000 fit neither.
  struct Writer {
    const char* name;
    std::function<std::vector<base::Error>(const base::Context&, TableClient&, const std::string&,
                                           const std::vector<Json>&)>
        write;
  };
  // The three writers share one signature and one form of answer, an error per item in the order
  // of the items, so the same checks serve them all.
  const std::vector<Writer> writers = {
      {"transactions", [](const base::Context& ctx, TableClient& c, const std::string& t,
                          const std::vector<Json>& items) {
         return PutNewItemsInTransactions(ctx, c, t, items, kCreateCondition);
       }},
      {"conditional puts", [](const base::Context& ctx, TableClient& c, const std::string& t,
                              const std::vector<Json>& items) {
         return PutItemsConcurrently(ctx, c, t, items, kCreateCondition);
       }},
      {"batch write", [](const base::Context& ctx, TableClient& c, const std::string& t,
                         const std::vector<Json>& items) {
         std::vector<Json> requests;
         for (const Json& item : items) requests.push_back({{"PutRequest", {{"Item", item}}}});
         BatchWriteResult written = BatchWriteItemsWithResult(ctx, c, t, requests);
         std::vector<base::Error> out(items.size());
         // This result lists failures only, each with the index of its request. They are spread
         // over a list of empty errors, so a position without a failure reads as success.
         for (const auto& [i, err] : written.failed) out[i] = err;
         return out;
       }},
  };
  // With the month 2025-03 the index text "HOUSE#<house>#PAYMENT#<month>" adds 22 bytes to the
  // house: 922 for 900, inside 1024, and 1522 for 1500, outside it. The partition key has room for
  // 1500 but not for 3000, as its limit is 2048.
  for (std::size_t length : {std::size_t{900}, std::size_t{1500}, std::size_t{3000}}) {
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(w.name) + ", house of " + std::to_string(length));
      // Makes a fresh tenant for each of the nine passes. Without it they would write payments
      // with the same keys, and kCreateCondition could turn away items because of those an earlier
      // pass left.
      SetUp();
      const auto payments = SixPayments(length);
      std::vector<Json> items;
      for (const auto& p : payments) items.push_back(*PaymentToItem(p));
      std::vector<base::Error> errors = w.write(base::Background(), *store_.client, store_.table, items);
      ASSERT_EQ(errors.size(), 6u);
      for (std::size_t i = 0; i < errors.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 2 && length > 900) {
          EXPECT_EQ(errors[i].Text(), ErrKeyTooLong().Text());
        } else {
          EXPECT_FALSE(errors[i]) << errors[i].Text();
          EXPECT_TRUE(Stored(payments[i]));
        }
      }
    }
  }
}

TEST_F(KeyLimitsServicesTest, SingleLookupsAndCreatesRefuseTheLongKeyWithTheSameText) {
  auto repo = NewPaymentRepo(store_.client, store_.table);
  const auto payments = SixPayments(3000);
  // The lookup must fail with the key error, not with an answer that no payment was found.
  auto found = repo->FindByResidenceAndMonth(base::Background(), tenant_, payments[2].HouseID(), "2025-03");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().Text(), ErrKeyTooLong().Text());
  EXPECT_EQ(found.error().Field(), "houseId");
  auto created = repo->Create(base::Background(), payments[2]);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Text(), ErrKeyTooLong().Text());
  // The batch as a whole succeeds: its result holds the error of a refused payment under that
  // payment's position, so the five others leave no entry.
  auto batch = repo->BatchCreate(base::Background(), payments);
  ASSERT_TRUE(batch) << batch.error().Text();
  ASSERT_EQ(batch->size(), 1u);
  EXPECT_EQ(batch->at(2).Text(), ErrKeyTooLong().Text());
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
