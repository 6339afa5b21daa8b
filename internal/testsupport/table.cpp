/*
 * Connects tests to a DynamoDB table, reads and writes raw items, and wraps a client so that tests
 * can watch or replace its calls. RawGet and RawPut use the Store's service directly, so an
 * InterceptingClient around its client does not record them. That wrapper records a request first,
 * then passes it to a hook or to the wrapped client. mu_ guards the records and the scanned sum
 * but not the hooks or the page limit, so set those before other threads send requests.
 */
#include "internal/testsupport/table.hpp"

#include <gtest/gtest.h>

#include "internal/base/env.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"

namespace tolvia::testsupport {

using infrastructure::dynamodb::ServiceClient;

Store ConnectStore() {
  auto config = cloud::LoadDefaultConfig();
  // EXPECT, unlike ASSERT, may be used in a function that returns a value: the test is marked
  // failed and the store is still built, from a default Config.
  EXPECT_TRUE(config) << (config ? "" : config.error().Text());
  Store store;
  store.service = std::make_shared<cloud::DynamoDBClient>(config ? *config : cloud::Config{});
  store.client = std::make_shared<ServiceClient>(store.service);
  store.table = base::Getenv("DYNAMODB_TOLVIA_TABLE");
  if (store.table.empty()) store.table = "tolvia";
  return store;
}

Store ConnectStoreThrough(const std::string& endpoint) {
  auto config = cloud::LoadDefaultConfig();
  EXPECT_TRUE(config) << (config ? "" : config.error().Text());
  Store store;
  store.service = std::make_shared<cloud::DynamoDBClient>(config ? *config : cloud::Config{}, endpoint);
  store.client = std::make_shared<ServiceClient>(store.service);
  store.table = base::Getenv("DYNAMODB_TOLVIA_TABLE");
  if (store.table.empty()) store.table = "tolvia";
  return store;
}

std::string TableEndpoint() {
  auto config = cloud::LoadDefaultConfig();
  return cloud::ResolveEndpoint(cloud::Service::kDynamoDB, config ? config->region : std::string());
}

std::optional<Json> RawGet(const Store& store, std::string_view pk, std::string_view sk) {
  auto answer = store.service->GetItem(
      base::Background(),
      {{"TableName", store.table}, {"Key", cloud::attr::Key(pk, sk)}, {"ConsistentRead", true}});
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().Text());
  // A failed read and a missing item both answer nullopt; only the failed read also fails the
  // test.
  if (!answer || !answer->contains("Item")) return std::nullopt;
  return (*answer)["Item"];
}

void RawPut(const Store& store, const Json& item) {
  auto answer =
      store.service->PutItem(base::Background(), {{"TableName", store.table}, {"Item", item}});
  // ASSERT leaves only RawPut; the calling test goes on, marked as failed.
  ASSERT_TRUE(answer) << answer.error().Text();
}

void InterceptingClient::Record(const std::string& operation, const Json& request) {
  std::lock_guard<std::mutex> lock(mu_);
  requests_[operation].push_back(request);
}

int InterceptingClient::Count(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = requests_.find(operation);
  return it == requests_.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<Json> InterceptingClient::Requests(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = requests_.find(operation);
  // Answers a copy, so the caller can walk it without the lock while requests are still being
  // recorded.
  return it == requests_.end() ? std::vector<Json>() : it->second;
}

const InterceptingClient::Hook* InterceptingClient::HookOf(std::string_view operation) const {
  if (operation == "BatchGetItem") return &batch_get_hook_;
  if (operation == "BatchWriteItem") return &batch_hook_;
  if (operation == "PutItem") return &put_hook_;
  if (operation == "UpdateItem") return &update_hook_;
  if (operation == "TransactWriteItems") return &transact_hook_;
  return nullptr;
}

base::Result<Json> InterceptingClient::Forward(const char* name, Operation op, const base::Context& ctx,
                                               const Json& request) {
  Record(name, request);
  // An empty std::function counts as no hook. Record has released mu_ by now, so a hook may call
  // Count or Requests without a deadlock, and what it sends through Target() is not recorded
  // again.
  if (const Hook* hook = HookOf(name); hook && *hook) return (*hook)(ctx, request, Target());
  return ForwardingClient::Forward(name, op, ctx, request);
}

base::Result<Json> InterceptingClient::Query(const base::Context& ctx, const Json& request) {
  // Recorded before the limit is added, so Requests("Query") shows what the caller sent. With a
  // page limit of 2, five items under one key take at least three pages.
  Record("Query", request);
  base::Result<Json> answer = base::Fail("no answer");
  if (page_limit_ > 0 && !request.contains("Limit")) {
    Json limited = request;
    limited["Limit"] = page_limit_;
    answer = Target().Query(ctx, limited);
  } else {
    answer = Target().Query(ctx, request);
  }
  if (answer) {
    // ScannedCount counts items before any filter expression drops them; a failed query adds
    // nothing.
    auto scanned = answer->find("ScannedCount");
    if (scanned != answer->end() && scanned->is_number_integer()) {
      std::lock_guard lock(mu_);
      scanned_ += scanned->get<long>();
    }
  }
  return answer;
}

long InterceptingClient::Scanned() const {
  std::lock_guard lock(mu_);
  return scanned_;
}

}  // namespace tolvia::testsupport
