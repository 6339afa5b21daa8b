/*
 * Checks how PutNewItemsInTransactions recovers when the service cancels a transaction. The
 * fixture puts an InterceptingClient in front of a real store; its transact hook either makes up a
 * cancellation or forwards the request, while single puts still reach the store. The tests then
 * compare the error at each position, what is really stored, and how many requests of each kind
 * went out.
 */
#include "internal/infrastructure/dynamodb/transact_writer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using testsupport::InterceptingClient;

// On a put this condition is tested against the item with the same PK and SK, so other items of
// the partition do not make it fail.
constexpr const char* kNew = "attribute_not_exists(PK)";

// The service's cancellation of a transaction with one reason code per put. The
// local emulators cancel for failed conditions only; contention has to be staged.
base::Error Cancelled(const std::vector<std::string>& codes) {
  auto detail = std::make_shared<cloud::ServiceError>();
  detail->service = "DynamoDB";
  detail->operation = "TransactWriteItems";
  detail->code = "TransactionCanceledException";
  // A 4xx is a definite refusal; a 5xx would count as a transaction that may have been carried out
  // and lead to a read-back.
  detail->http_status = 400;
  Json reasons = Json::array();
  for (const std::string& code : codes) reasons.push_back({{"Code", code}});
  // The writer parses this body and matches reasons to puts by position, so the codes must follow
  // the order of the puts.
  detail->body = Json{{"__type", "com.amazonaws.dynamodb.v20120810#TransactionCanceledException"},
                      {"CancellationReasons", reasons}}
                     .dump();
  return base::Error::WithDetail(
      "operation error DynamoDB: TransactWriteItems, api error TransactionCanceledException: "
      "Transaction cancelled",
      std::move(detail));
}

class TransactWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    pk_ = "TXW#" + testsupport::UniqueName("tx");
    client_ = std::make_shared<InterceptingClient>(store_.client);
  }

  // The keys differ only in SK (k0, k1, ...), so up to 100 items fit in one round and one
  // transaction.
  std::vector<Json> Items(int n) const {
    std::vector<Json> items;
    for (int i = 0; i < n; ++i) {
      items.push_back({{"PK", attr::S(pk_)}, {"SK", attr::S("k" + std::to_string(i))}});
    }
    return items;
  }

  bool IsStored(const Json& item) {
    return testsupport::RawGet(store_, pk_, item["SK"]["S"].get<std::string>()).has_value();
  }

  std::vector<base::Error> Write(const std::vector<Json>& items,
                                 const base::Context& ctx = base::Background()) {
    return PutNewItemsInTransactions(ctx, *client_, store_.table, items, kNew);
  }

  testsupport::Store store_;
  std::string pk_;
  std::shared_ptr<InterceptingClient> client_;
};

TEST_F(TransactWriterTest, ContentionIsSentAgainAfterTheBackOff) {
  std::vector<Json> items = Items(4);
  testsupport::RawPut(store_, items[3]);
  // A plain int is enough because four items make one group and so one worker; with more than 100
  // items the hook could run on several threads.
  int calls = 0;
  client_->SetTransactHook([&](const base::Context& ctx, const Json& request,
                               TableClient& inner) -> base::Result<Json> {
    if (++calls == 1) return base::Fail(Cancelled({"None", "TransactionConflict", "None", "None"}));
    return inner.TransactWriteItems(ctx, request);
  });
  auto errors = Write(items);
  ASSERT_EQ(errors.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(errors[i]) << i << ": " << errors[i].Text();
    EXPECT_TRUE(IsStored(items[i])) << i;
  }
  // The stored item fails its condition in the second transaction, the others are written.
  EXPECT_TRUE(IsConditionalCheckFailed(errors[3])) << errors[3].Text();
  // First the staged conflict sends all four puts again after a wait; then the store refuses
  // items[3] and cancels the other three with it; the third transaction writes those three.
  EXPECT_EQ(client_->Count("TransactWriteItems"), 3);
  EXPECT_EQ(client_->Count("PutItem"), 0);
  // Every request carries a token of its own, so the client may resend it safely.
  auto sent = client_->Requests("TransactWriteItems");
  // These are the four-put and the three-put request. DynamoDB refuses a token that comes back
  // with different contents.
  EXPECT_NE(sent[1]["ClientRequestToken"], sent[2]["ClientRequestToken"]);
}

TEST_F(TransactWriterTest, WhatATransactionCannotSettleGoesOneByOne) {
  struct Case {
    const char* name;
    std::vector<std::string> reasons;  // answered to every transaction
    int transactions;                  // sent before the single puts
  };
  // Throttling sends all three puts again until the third cancellation uses up the attempts. One
  // reason for three puts fails the size check at once. A ValidationError sends that put alone and
  // the other two in a second transaction. Three "None" leave nothing to change, so a further
  // transaction would be pointless.
  for (const Case& c : {Case{"throttled beyond the retries", {"ThrottlingError", "None", "None"}, 3},
                        Case{"reasons that do not match the puts", {"None"}, 1},
                        Case{"a put refused for its own fault", {"None", "ValidationError", "None"}, 2},
                        Case{"cancelled with no put to blame", {"None", "None", "None"}, 1}}) {
    SCOPED_TRACE(c.name);
    // A new partition and a new client per case: items left by the previous case would fail the
    // condition, and the counts would add up.
    pk_ = "TXW#" + testsupport::UniqueName("tx");
    client_ = std::make_shared<InterceptingClient>(store_.client);
    std::vector<Json> items = Items(3);
    testsupport::RawPut(store_, items[2]);
    client_->SetTransactHook([&c](const base::Context&, const Json& request,
                                  TableClient&) -> base::Result<Json> {
      // Reached only in the validation case. Two reasons for two puts lead to the branch with no
      // put to blame instead of the size mismatch.
      if (c.reasons.size() == 3 && request["TransactItems"].size() == 2) {
        return base::Fail(Cancelled({"None", "None"}));  // the rest, sent again
      }
      return base::Fail(Cancelled(c.reasons));
    });
    auto errors = Write(items);
    EXPECT_FALSE(errors[0]) << errors[0].Text();
    EXPECT_FALSE(errors[1]) << errors[1].Text();
    // This refusal comes from the real single PutItem, which shows that the fallback still carries
    // the condition.
    EXPECT_TRUE(IsConditionalCheckFailed(errors[2])) << errors[2].Text();
    EXPECT_TRUE(IsStored(items[0]));
    EXPECT_TRUE(IsStored(items[1]));
    EXPECT_EQ(client_->Count("TransactWriteItems"), c.transactions);
  }
}

TEST_F(TransactWriterTest, AContextEndingDuringACallSendsNothingMore) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // The init-capture is needed because lambdas cannot capture a structured binding by name before
  // C++20.
  client_->SetTransactHook([cancel = cancel](const base::Context&, const Json&,
                                             TableClient&) -> base::Result<Json> {
    cancel();
    return base::Fail(Cancelled({"TransactionConflict", "None"}));
  });
  std::vector<Json> items = Items(2);
  auto errors = Write(items, ctx);
  for (int i = 0; i < 2; ++i) {
    // The puts keep the service's cancellation, not the context's error, because the call had
    // already answered when the writer looked at the context.
    EXPECT_TRUE(IsTransactionCanceled(errors[i])) << i << ": " << errors[i].Text();
    EXPECT_FALSE(IsStored(items[i])) << i;
  }
  EXPECT_EQ(client_->Count("TransactWriteItems"), 1);
  EXPECT_EQ(client_->Count("PutItem"), 0);
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
