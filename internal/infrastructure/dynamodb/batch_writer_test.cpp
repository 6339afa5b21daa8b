/*
 * Checks the batch writer, and the import writer that also sends BatchWriteItem calls, against a
 * real table. The client under test wraps the store's own client, records the requests and lets a
 * hook stand in for BatchWriteItem, so a test can hold items back, delay a call or make it fail.
 * Each test then compares three views: the positions reported, the calls recorded and the items
 * read back from the table. The number stored in an item's "n" equals its input position, which
 * ties these views together.
 */
#include "internal/infrastructure/dynamodb/batch_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/resident.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using testsupport::InterceptingClient;

// Keys are built from tenant_, so the items of a test lie under the tenant name that its own SetUp
// made.
class BatchWriterTest : public ::testing::Test {
 protected:
  // The services macro stands first, ahead of the connection to the store. client_ wraps
  // store_.client, so it can be made only after store_ is set.
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("batch");
    client_ = std::make_shared<InterceptingClient>(store_.client);
  }

  // The house number makes the partition key differ for each i. The sort key is the same for all
  // test items, so the whole difference between them lies here.
  std::string PK(int i) const { return ResidencePK(tenant_, "H" + std::to_string(i)); }

  // `n` put requests of distinct resident-like items.
  std::vector<Json> Requests(int n) const {
    // DynamoDB numbers travel as strings, so "n" is read back elsewhere as text: item 4 carries
    // {"N": "4"}.
    std::vector<Json> out;
    for (int i = 0; i < n; ++i) {
      Json item = {{"PK", attr::S(PK(i))}, {"SK", attr::S("RESIDENT#")}, {"n", attr::N(i)}};
      out.push_back({{"PutRequest", {{"Item", item}}}});
    }
    return out;
  }

  // Reads through store_ and not through client_, so the check bypasses any hook and shows what
  // the table holds.
  bool Stored(int i) const { return testsupport::RawGet(store_, PK(i), "RESIDENT#").has_value(); }

  // The request must name the table: operator[] on a const Json does not insert a missing key, and
  // its behaviour is then undefined.
  static std::size_t ChunkSize(const Json& request, const std::string& table) {
    return request["RequestItems"][table].size();
  }

  // A stand-in for BatchWriteItem that writes the chunk except the items whose
  // "n" is in `held`, and answers those as unprocessed.
  InterceptingClient::Hook Holding(std::function<bool(int n, int call)> held) {
    // The hook is copied as a std::function, so the counter is shared through a pointer and all
    // copies count together. It is atomic because chunks call the hook from several threads.
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::string table = store_.table;
    return [held, calls, table](const base::Context& ctx, const Json& request,
                                TableClient& inner) -> base::Result<Json> {
      // Calls are numbered from 1, so held(n, 1) asks about the first attempt when the input fits
      // in one chunk.
      int call = ++*calls;
      Json sent = Json::array();
      Json kept = Json::array();
      for (const Json& put : request["RequestItems"][table]) {
        int n = std::stoi(put["PutRequest"]["Item"]["n"]["N"].get<std::string>());
        (held(n, call) ? kept : sent).push_back(put);
      }
      // A chunk that is held back entirely is not passed on, since the service refuses a batch
      // without requests.
      if (!sent.empty()) {
        auto written = inner.BatchWriteItem(ctx, {{"RequestItems", {{table, sent}}}});
        if (!written) return written;
      }
      // The held requests go back in the form they came in, which is what the writer needs to find
      // their keys. With nothing held, the object stays empty and the whole chunk counts as
      // written.
      Json answer = {{"UnprocessedItems", Json::object()}};
      if (!kept.empty()) answer["UnprocessedItems"][table] = kept;
      return answer;
    };
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
};

// An empty list returns before any chunk is formed, which the call count of zero confirms.
TEST_F(BatchWriterTest, EmptyInputMakesNoCall) {
  BatchWriteResult result =
      BatchWriteItemsWithResult(base::Background(), *client_, store_.table, {});
  EXPECT_TRUE(result.succeeded.empty());
  EXPECT_TRUE(result.failed.empty());
  EXPECT_EQ(client_->Count("BatchWriteItem"), 0);
}

// 26 is the smallest input that needs a second chunk: positions 0 to 24 go in one call and 25 in
// the other.
TEST_F(BatchWriterTest, ChunksOfTwentyFive) {
  BatchWriteResult result =
      BatchWriteItemsWithResult(base::Background(), *client_, store_.table, Requests(26));
  auto calls = client_->Requests("BatchWriteItem");
  ASSERT_EQ(calls.size(), 2u);
  // The two chunks are sent at once, so either may be recorded first.
  std::vector<std::size_t> sizes{ChunkSize(calls[0], store_.table), ChunkSize(calls[1], store_.table)};
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 25}));
  EXPECT_TRUE(result.failed.empty());
  ASSERT_EQ(result.succeeded.size(), 26u);
  // The order holds whichever call finished first, because outcomes are merged by position after
  // both have ended.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(result.succeeded[i], i);
  EXPECT_TRUE(Stored(0));
  EXPECT_TRUE(Stored(25));
}

TEST_F(BatchWriterTest, ChunksGoSeveralAtOnceAndAnswerInChunkOrder) {
  // Each call waits until as many calls as the writer keeps in flight have
  // arrived (a hang guard of 30 s, not a timing), and the later chunks answer
  // first; the answer still lists the chunks in input order.
  std::mutex mu;
  // The hook captures these locals by reference. That works because the writer joins its threads
  // before it returns, so no call outlives them.
  std::condition_variable arrived;
  int in_flight = 0;
  int most_in_flight = 0;
  client_->SetBatchHook([&](const base::Context& ctx, const Json& request,
                            TableClient& inner) -> base::Result<Json> {
    const Json& first_item = request["RequestItems"][store_.table][0]["PutRequest"]["Item"];
    // Items are chunked in input order, so the chunk that begins with item 0 is the first one.
    const bool first_chunk = first_item["n"]["N"].get<std::string>() == "0";
    {
      std::unique_lock lock(mu);
      // most_in_flight is a high-water mark and never falls. Once four calls have met, the wait
      // condition stays true, and the fifth call, which could never find three others beside it,
      // passes at once.
      most_in_flight = std::max(most_in_flight, ++in_flight);
      arrived.notify_all();
      // Waiting releases mu, which lets the other calls enter and raise the count. If the writer
      // sent its chunks one after another, the first wait would run out and the check on
      // most_in_flight would fail.
      arrived.wait_for(lock, std::chrono::seconds(30),
                       [&] { return most_in_flight >= kConcurrentBatchWrites; });
    }
    // The first chunk answers last.
    if (first_chunk) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Made outside the lock, so that the calls really overlap; mu is taken again just to lower the
    // count.
    auto answer = inner.BatchWriteItem(ctx, request);
    std::lock_guard lock(mu);
    --in_flight;
    return answer;
  });
  // 25 * 4 + 3 = 103 items make five chunks, the last of 3 items. One chunk more than the limit
  // shows that the fifth waits for a free worker, since the mark must stay at exactly four.
  const int n = kBatchChunkSize * kConcurrentBatchWrites + 3;
  BatchWriteResult result =
      BatchWriteItemsWithResult(base::Background(), *client_, store_.table, Requests(n));
  EXPECT_EQ(most_in_flight, kConcurrentBatchWrites);
  EXPECT_EQ(client_->Count("BatchWriteItem"), kConcurrentBatchWrites + 1);
  EXPECT_TRUE(result.failed.empty());
  std::vector<int> all(n);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(result.succeeded, all);
  EXPECT_TRUE(Stored(0));
  EXPECT_TRUE(Stored(n - 1));
}

TEST_F(BatchWriterTest, UnprocessedItemsAreSentAgain) {
  // Items 4, 9 and 20 are left unprocessed by the first call only.
  client_->SetBatchHook(
      Holding([](int n, int call) { return call == 1 && (n == 4 || n == 9 || n == 20); }));
  BatchWriteResult result =
      BatchWriteItemsWithResult(base::Background(), *client_, store_.table, Requests(25));
  auto calls = client_->Requests("BatchWriteItem");
  ASSERT_EQ(calls.size(), 2u);
  // The second call carries the three held items alone, not the whole chunk again.
  EXPECT_EQ(ChunkSize(calls[1], store_.table), 3u);
  EXPECT_TRUE(result.failed.empty());
  ASSERT_EQ(result.succeeded.size(), 25u);
  // The 22 written at once come first, in input order; then the three.
  std::vector<int> tail(result.succeeded.end() - 3, result.succeeded.end());
  EXPECT_EQ(tail, (std::vector<int>{4, 9, 20}));
  EXPECT_EQ(result.succeeded[0], 0);
  // Position 4 was held back, so the fifth success is item 5: the list closes up over the gap.
  EXPECT_EQ(result.succeeded[4], 5);
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(Stored(i)) << i;
}

// The first call writes item 0, calls two and three write nothing, and the fourth writes item 2
// and leaves item 1 over. The test therefore goes through all three pauses, 700 ms in total.
TEST_F(BatchWriterTest, AnItemUnprocessedFourTimesFails) {
  // Item 1 is never written; item 2 only on the fourth attempt.
  client_->SetBatchHook(Holding([](int n, int call) { return n == 1 || (n == 2 && call < 4); }));
  BatchWriteResult result =
      BatchWriteItemsWithResult(base::Background(), *client_, store_.table, Requests(3));
  EXPECT_EQ(client_->Count("BatchWriteItem"), 4);
  ASSERT_EQ(result.failed.size(), 1u);
  // The text counts repeats and not calls: four attempts are three retries.
  EXPECT_EQ(result.failed.at(1).Text(), "unprocessed after 3 retries");
  EXPECT_EQ(result.succeeded, (std::vector<int>{0, 2}));
  EXPECT_FALSE(Stored(1));
  EXPECT_TRUE(Stored(2));
}

// Items 0 and 1 are written by the first call, while 2 and 3 are held each time. Two calls in
// total show that the third attempt is not made once the context has ended.
TEST_F(BatchWriterTest, ContextEndedDuringAPauseFailsWhatIsPending) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  auto holding = Holding([](int n, int) { return n >= 2; });
  client_->SetBatchHook([&, holding](const base::Context& c, const Json& request,
                                     TableClient& inner) -> base::Result<Json> {
    auto answer = holding(c, request, inner);
    // Cancelled after the held answer is ready, so the second call still ends normally and its
    // items are unprocessed, not failed. The pause then reports the cancellation for both.
    if (client_->Count("BatchWriteItem") == 2) cancel();  // during the 200 ms pause that follows
    return answer;
  });
  BatchWriteResult result = BatchWriteItemsWithResult(ctx, *client_, store_.table, Requests(4));
  EXPECT_EQ(client_->Count("BatchWriteItem"), 2);
  EXPECT_EQ(result.succeeded, (std::vector<int>{0, 1}));
  ASSERT_EQ(result.failed.size(), 2u);
  EXPECT_EQ(result.failed.at(2).Text(), "context canceled");
  EXPECT_EQ(result.failed.at(3).Text(), "context canceled");
}

TEST_F(BatchWriterTest, ARefusedChunkFailsOnlyItsItems) {
  // Items 0 and 1 are the same put: the service refuses the whole first chunk.
  std::vector<Json> requests = Requests(30);
  // Thirty requests make chunks of 25 and 5, and the repeated key lies in the first. The second
  // chunk must go through untouched by the refusal.
  requests[1] = requests[0];
  BatchWriteResult result =
      BatchWriteItemsWithResult(base::Background(), *client_, store_.table, requests);
  ASSERT_EQ(result.failed.size(), 25u);
  std::string text = result.failed.at(0).Text();
  EXPECT_NE(text.find("duplicates"), std::string::npos) << text;
  for (const auto& [index, failure] : result.failed) {
    EXPECT_LT(index, 25);
    EXPECT_EQ(failure.Text(), text);
  }
  EXPECT_EQ(result.succeeded, (std::vector<int>{25, 26, 27, 28, 29}));
  // Item 3 has a key of its own, yet it is absent too: the service validates the whole batch
  // before it writes any of it.
  EXPECT_FALSE(Stored(0));
  EXPECT_FALSE(Stored(3));
  EXPECT_TRUE(Stored(29));
}

TEST_F(BatchWriterTest, ImportWriterReportsEveryRecord) {
  using namespace domain;
  std::vector<entity::Residence> residences;
  // The houses are given as "A-1" and "A-2", while the keys read back below use "A1". The
  // residents name the house in that second form, so both kinds of record share one partition.
  for (const char* house : {"A-1", "A-2"}) {
    residences.push_back(
        *entity::NewResidence(tenant_, house, "Dueño", "", vo::MoneyFromCents(2500), ""));
  }
  std::vector<entity::Resident> residents;
  for (const char* name : {"Ana", "Luis", "Eva"}) {
    residents.push_back(
        *entity::NewResident(tenant_, "A1", name, std::string(name) + "@x.com", ""));
  }
  ImportRecordWriter writer(client_, store_.table);

  // The hook never reaches the table, so every record must fail. The import call as a whole still
  // returns a value, with the failure listed per record.
  client_->SetBatchHook(
      [](const base::Context&, const Json&, TableClient&) -> base::Result<Json> {
        return base::Fail("throttled beyond retries");
      });
  auto failed = writer.WriteImportBatch(base::Background(), tenant_, residences, residents);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->Total, 5);
  EXPECT_EQ(failed->Failed, 5);
  EXPECT_EQ(failed->Succeeded, 0);
  ASSERT_EQ(failed->Items.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(failed->Items[k].Index, k);
    EXPECT_EQ(failed->Items[k].Error.Text(), "throttled beyond retries");
  }

  // Without a hook the calls go to the table again, and the same records can now be written.
  client_->SetBatchHook(nullptr);
  // The tenant passed here differs from the one in the records, and the items are still found
  // under tenant_: the keys come from the records themselves.
  auto written = writer.WriteImportBatch(base::Background(), "ignored", residences, residents);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->Succeeded, 5);
  EXPECT_EQ(written->Failed, 0);
  auto residence_item = testsupport::RawGet(store_, ResidencePK(tenant_, "A1"), "METADATA");
  ASSERT_TRUE(residence_item);
  EXPECT_EQ(*residence_item, *ResidenceToItem(residences[0]));
  auto resident_item = testsupport::RawGet(store_, ResidencePK(tenant_, "A1"), "RESIDENT#luis@x.com");
  ASSERT_TRUE(resident_item);
  EXPECT_EQ(*resident_item, *ResidentToItem(residents[1]));

  // The count runs on through the whole test, so the empty import is compared with the value
  // before it and not with zero.
  int calls = client_->Count("BatchWriteItem");
  auto nothing = writer.WriteImportBatch(base::Background(), tenant_, {}, {});
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->Total, 0);
  EXPECT_TRUE(nothing->Items.empty());
  EXPECT_EQ(client_->Count("BatchWriteItem"), calls);
}

TEST_F(BatchWriterTest, ImportWriterSendsOneItemPerKey) {
  using namespace domain;
  // Two residents of one house without e-mail share the key "RESIDENT#"; the
  // house is also listed twice. Neither pair may reach one batch request.
  std::vector<entity::Residence> residences = {
      *entity::NewResidence(tenant_, "B1", "Primero", "", vo::MoneyFromCents(100), ""),
      *entity::NewResidence(tenant_, "B2", "Otro", "", vo::MoneyFromCents(100), ""),
      *entity::NewResidence(tenant_, "B1", "Segundo", "", vo::MoneyFromCents(200), "")};
  std::vector<entity::Resident> residents = {
      *entity::NewResident(tenant_, "B1", "Sin Correo Uno", "", ""),
      *entity::NewResident(tenant_, "B1", "Sin Correo Dos", "", "")};
  ImportRecordWriter writer(client_, store_.table);
  auto result = writer.WriteImportBatch(base::Background(), tenant_, residences, residents);
  ASSERT_TRUE(result);
  ASSERT_EQ(client_->Count("BatchWriteItem"), 1);
  // Five records have three different keys: the METADATA items of B1 and B2, and the one
  // "RESIDENT#" item of B1.
  EXPECT_EQ(ChunkSize(client_->Requests("BatchWriteItem")[0], store_.table), 3u);
  EXPECT_EQ(result->Total, 3);
  EXPECT_EQ(result->Succeeded, 3);
  EXPECT_EQ(result->Failed, 0);
  // Total and Succeeded count the items sent, here 3, while Items has an entry for each of the 3 +
  // 2 = 5 input records. A record replaced by a later one with the same key is reported without an
  // error.
  ASSERT_EQ(result->Items.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(result->Items[k].Index, k);
    EXPECT_FALSE(result->Items[k].Error) << result->Items[k].Error.Text();
  }
  // The last record with a key wins.
  auto house = testsupport::RawGet(store_, ResidencePK(tenant_, "B1"), "METADATA");
  ASSERT_TRUE(house);
  EXPECT_EQ((*house)["ownerName"], attr::S("Segundo"));
  auto resident = testsupport::RawGet(store_, ResidencePK(tenant_, "B1"), "RESIDENT#");
  ASSERT_TRUE(resident);
  EXPECT_EQ((*resident)["fullName"], attr::S("Sin Correo Dos"));
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
