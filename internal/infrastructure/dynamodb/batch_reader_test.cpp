/*
 * Tests the batched reads against a table, through a client that records its requests and lets a
 * hook answer BatchGetItem in its place. The fixture numbers its keys and stores the same number
 * in each item, so an answer can be matched to the key that asked for it. The tests cover the
 * splitting into requests, the repeated asking for unprocessed keys, a cancelled context, and the
 * lookups that the payment and residence repositories build on batched reads.
 */
#include "internal/infrastructure/dynamodb/batch_reader.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "internal/cloud/attr.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using testsupport::InterceptingClient;

class BatchReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    // The tenant is part of each partition key, so a fresh name keeps a test's items apart from
    // others in the same table.
    tenant_ = testsupport::UniqueName("bget");
    client_ = std::make_shared<InterceptingClient>(store_.client);
  }

  std::string PK(int i) const { return ResidencePK(tenant_, "H" + std::to_string(i)); }
  Json Key(int i) const { return TableKey(PK(i), "METADATA"); }
  void Put(int i) const {
    testsupport::RawPut(store_, {{"PK", attr::S(PK(i))}, {"SK", attr::S("METADATA")}, {"n", attr::N(i)}});
  }
  // The item must be present, so callers check that first. DynamoDB carries numbers as text, hence
  // the stoi.
  static int N(const KeyRead& read) { return std::stoi((*read.item)["n"]["N"].get<std::string>()); }

  // A stand-in for BatchGetItem: `decide` sees each key's number and the call's
  // number (1 first) and says whether to pass the key on, hold it back as
  // unprocessed, or fail the whole call.
  enum class Fate { kRead, kHold, kFailCall };
  // The hook sends the kRead keys to the real client and adds the kHold keys to that answer as
  // UnprocessedKeys, so one answer can be partly real and partly held back.
  InterceptingClient::Hook Deciding(std::function<Fate(int n, int call)> decide) {
    // Shared, because a std::function may be copied and the copies must go on with one count;
    // atomic, because several workers may call the hook at once.
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::string table = store_.table;
    // The partition key for "H" is the beginning of the one for "H12", so cutting off its length
    // leaves "12", the key's number.
    std::string prefix = ResidencePK(tenant_, "H");
    return [decide, calls, table, prefix](const base::Context& ctx, const Json& request,
                                          TableClient& inner) -> base::Result<Json> {
      const int call = ++*calls;
      Json asked = Json::array();
      Json held = Json::array();
      for (const Json& key : request["RequestItems"][table]["Keys"]) {
        const int n = std::stoi(key["PK"]["S"].get<std::string>().substr(prefix.size()));
        switch (decide(n, call)) {
          case Fate::kRead: asked.push_back(key); break;
          case Fate::kHold: held.push_back(key); break;
          // Returns before anything is read, so the other keys of the same request fail with it.
          case Fate::kFailCall: return base::Fail("store refused the request");
        }
      }
      // This empty answer stands when every key is held back; the real client is then not called,
      // as a request without keys is not valid.
      Json answer = {{"Responses", {{table, Json::array()}}}};
      if (!asked.empty()) {
        auto got = inner.BatchGetItem(ctx, {{"RequestItems", {{table, {{"Keys", asked}}}}}});
        if (!got) return got;
        answer = *got;
      }
      if (!held.empty()) answer["UnprocessedKeys"] = {{table, {{"Keys", held}}}};
      return answer;
    };
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
};

// 252 inputs name 250 distinct keys, which makes three requests of 100, 100 and 50 keys. Every
// second key has no item, so found and missing answers alternate and a shift in the order would
// show.
TEST_F(BatchReaderTest, ReadsInRequestsOfAHundredDistinctKeys) {
  for (int i = 0; i < 250; i += 2) Put(i);  // the odd ones are missing
  std::vector<Json> keys;
  for (int i = 0; i < 250; ++i) keys.push_back(Key(i));
  keys.push_back(Key(4));  // asked twice
  keys.push_back(Key(5));

  std::vector<KeyRead> got = BatchGetItems(base::Background(), *client_, store_.table, keys);
  ASSERT_EQ(got.size(), keys.size());
  for (int i = 0; i < 250; ++i) {
    SCOPED_TRACE(i);
    // A key without an item is an answer, not a failure: error stays unset and item is empty.
    ASSERT_FALSE(got[i].error) << got[i].error.Text();
    ASSERT_EQ(got[i].item.has_value(), i % 2 == 0);
    if (got[i].item) EXPECT_EQ(N(got[i]), i);
  }
  // Positions 250 and 251 repeat keys 4 and 5, one stored and one missing, so both kinds of answer
  // are seen to be given twice.
  ASSERT_TRUE(got[250].item);
  EXPECT_EQ(N(got[250]), 4);
  EXPECT_FALSE(got[251].item);

  // The requests run in parallel and may be recorded in any order, so the checks rest on their
  // number, their sizes and the union of their keys.
  const auto requests = client_->Requests("BatchGetItem");
  ASSERT_EQ(requests.size(), 3u);
  std::set<std::string> asked;
  for (const Json& r : requests) {
    const Json& ks = r["RequestItems"][store_.table]["Keys"];
    EXPECT_LE(ks.size(), 100u);
    // consistent defaults to false, and the field is then left out rather than sent as false.
    EXPECT_FALSE(r["RequestItems"][store_.table].contains("ConsistentRead"));
    for (const Json& k : ks) EXPECT_TRUE(asked.insert(ItemKey(k)).second) << "asked twice: " << ItemKey(k);
  }
  EXPECT_EQ(asked.size(), 250u);
  EXPECT_TRUE(BatchGetItems(base::Background(), *client_, store_.table, {}).empty());
  EXPECT_EQ(client_->Requests("BatchGetItem").size(), 3u) << "no keys, no request";
}

// Each case runs the same steps with its own hook, then compares every key's outcome and the
// number of requests. The failure text is the bare one, since BatchGetItems adds no prefix to the
// service's error.
TEST_F(BatchReaderTest, UnprocessedKeysAreAskedAgainAndFailuresStayWithTheirKeys) {
  struct Case {
    std::string name;
    std::function<Fate(int n, int call)> decide;
    int keys;
    int calls;                                 // BatchGetItem requests made
    std::function<std::string(int n)> failure;  // the key's error text; empty: it is read
  };
  // In the first case keys 0, 3, 6 and 9 are held in call 1 and read in call 2. In the second, key
  // 7 is held in all four attempts, so four calls are made. In the third, 201 keys make chunks of
  // 100, 100 and 1, and the refused one is not asked again, so the count stays at three.
  const std::vector<Case> cases = {
      {"held once, read on the next request",
       [](int n, int call) { return call == 1 && n % 3 == 0 ? Fate::kHold : Fate::kRead; }, 10, 2,
       [](int) { return std::string(); }},
      {"held every time: only that key fails",
       [](int n, int) { return n == 7 ? Fate::kHold : Fate::kRead; }, 10, 4,
       [](int n) { return std::string(n == 7 ? "unprocessed after 3 retries" : ""); }},
      {"a refused request fails its own keys only",
       [](int n, int) { return n == 150 ? Fate::kFailCall : Fate::kRead; }, 201, 3,
       // keys 100..199 went in the request that named key 150
       [](int n) { return std::string(n >= 100 && n < 200 ? "store refused the request" : ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tenant and a new client per case: no items are left from the case before, and the
    // request count starts again.
    tenant_ = testsupport::UniqueName("bget");
    client_ = std::make_shared<InterceptingClient>(store_.client);
    client_->SetBatchGetHook(Deciding(c.decide));
    std::vector<Json> keys;
    for (int i = 0; i < c.keys; ++i) {
      // Every key is stored, so an empty item can only come from the failure under test.
      Put(i);
      keys.push_back(Key(i));
    }
    std::vector<KeyRead> got = BatchGetItems(base::Background(), *client_, store_.table, keys);
    ASSERT_EQ(got.size(), keys.size());
    for (int i = 0; i < c.keys; ++i) {
      SCOPED_TRACE(i);
      if (const std::string want = c.failure(i); !want.empty()) {
        ASSERT_TRUE(got[i].error);
        EXPECT_EQ(got[i].error.Text(), want);
        EXPECT_FALSE(got[i].item);
      } else {
        ASSERT_FALSE(got[i].error) << got[i].error.Text();
        ASSERT_TRUE(got[i].item);
        EXPECT_EQ(N(got[i]), i);
      }
    }
    EXPECT_EQ(client_->Count("BatchGetItem"), c.calls);
  }
}

TEST_F(BatchReaderTest, EndedContextFailsTheKeysWithItsOwnText) {
  Put(1);
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Cancelled before the call, so ReadChunk finds the ended context ahead of its first request and
  // gives the context's error unwrapped.
  cancel();
  std::vector<KeyRead> got = BatchGetItems(ctx, *client_, store_.table, {Key(1)});
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0].error);
  EXPECT_EQ(got[0].error.Text(), "context canceled");
}

// The repositories' batched lookups: one answer per key, in order, found or
// not, with an undecodable item failing its own key only.
TEST_F(BatchReaderTest, RepositoriesAnswerEveryKeyInOrder) {
  // Both repositories share the recording client, so the counts below cover the two together.
  auto payments = NewPaymentRepo(client_, store_.table);
  auto residences = NewResidenceRepo(client_, store_.table);
  auto home = domain::entity::NewResidence(tenant_, "A1", "Ana", "ana@example.com", domain::vo::MoneyFromCents(5000), "");
  ASSERT_TRUE(home);
  ASSERT_TRUE(residences->Create(base::Background(), *home));
  auto paid = domain::entity::NewPayment(tenant_, "A1", domain::vo::MoneyFromCents(5000), "2024-03");
  ASSERT_TRUE(paid);
  ASSERT_TRUE(payments->Create(base::Background(), *paid));
  // A payment item without its amount cannot be read back.
  testsupport::RawPut(store_, {{"PK", attr::S(ResidencePK(tenant_, "B2"))},
                             {"SK", attr::S(PaymentSK("2024-03"))},
                             {"tenantID", attr::S(tenant_)}});

  // The four pairs are a month without a payment, the stored payment, the undecodable item and a
  // residence with nothing stored. The later month comes first, so answers sorted by key would
  // fail the test.
  auto found = payments->FindByResidencesAndMonths(
      base::Background(), tenant_, {{"A1", "2024-04"}, {"A1", "2024-03"}, {"B2", "2024-03"}, {"Z9", "2024-03"}});
  ASSERT_EQ(found.size(), 4u);
  // Neither an error nor a payment means that nothing is stored under the key.
  EXPECT_FALSE(found[0].error || found[0].payment);
  ASSERT_TRUE(found[1].payment) << found[1].error.Text();
  EXPECT_EQ(found[1].payment->PaymentID(), paid->PaymentID());
  EXPECT_TRUE(found[2].error) << "an item that cannot be decoded";
  EXPECT_FALSE(found[2].payment);
  EXPECT_FALSE(found[3].error || found[3].payment);

  // The unknown residence is asked first, so its empty answer must hold its place before the found
  // one.
  auto homes = residences->FindByIDs(base::Background(), tenant_, {"Z9", "A1"});
  ASSERT_EQ(homes.size(), 2u);
  EXPECT_FALSE(homes[0].error || homes[0].residence);
  ASSERT_TRUE(homes[1].residence) << homes[1].error.Text();
  EXPECT_EQ(homes[1].residence->OwnerName(), "Ana");
  // One batched request per lookup, and no single reads, neither in the lookups nor in the Create
  // calls above.
  EXPECT_EQ(client_->Count("BatchGetItem"), 2);
  EXPECT_EQ(client_->Count("GetItem"), 0);

  // Set only after the counts were checked; from here on every batched read is refused.
  client_->SetBatchGetHook([](const base::Context&, const Json&, TableClient&) -> base::Result<Json> {
    return base::Fail("throttled");
  });
  auto refused = payments->FindByResidencesAndMonths(base::Background(), tenant_, {{"A1", "2024-03"}});
  ASSERT_TRUE(refused.at(0).error);
  // The repositories put their own prefix before the store's text, so the message names the lookup
  // that failed.
  EXPECT_EQ(refused[0].error.Text(), "payment find by residence and month failed: throttled");
  auto refused_home = residences->FindByIDs(base::Background(), tenant_, {"A1"});
  ASSERT_TRUE(refused_home.at(0).error);
  EXPECT_EQ(refused_home[0].error.Text(), "residence find failed: throttled");
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
