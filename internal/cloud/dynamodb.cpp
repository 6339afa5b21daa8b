/*
 * Sends DynamoDB operations as signed JSON requests through one shared transport. The plain
 * operations go through Call with their name fixed and hand back the answer as a JSON tree.
 * QueryItems goes to the transport directly with a reader of its own, so an override of Query does
 * not see it. QueryAll is built on the virtual Query, so an override there sees each page request.
 */
#include "internal/cloud/dynamodb.hpp"

namespace tolvia::cloud {

DynamoDBClient::DynamoDBClient(Config config, std::string endpoint)
    : transport_(std::move(config), DynamoDBSpec(), std::move(endpoint)) {}

DynamoDBClient::~DynamoDBClient() = default;

base::Result<base::Json> DynamoDBClient::Call(const base::Context& ctx, std::string_view operation,
                                              const base::Json& request) const {
  return transport_.Invoke(ctx, operation, request, Signing::kSigned);
}

base::Result<base::Json> DynamoDBClient::PutItem(const base::Context& ctx, const base::Json& request) const {
  return Call(ctx, "PutItem", request);
}
base::Result<base::Json> DynamoDBClient::GetItem(const base::Context& ctx, const base::Json& request) const {
  return Call(ctx, "GetItem", request);
}
base::Result<base::Json> DynamoDBClient::Query(const base::Context& ctx, const base::Json& request) const {
  return Call(ctx, "Query", request);
}
base::Result<QueryPage> DynamoDBClient::QueryItems(const base::Context& ctx, const base::Json& request) const {
  QueryPage page;
  // Invoke gets this reader for the raw body; a parse failure goes back to it as a Status, and a
  // parsed page lands in the local above, which must outlive the call.
  auto read = [&page](std::string&& body) -> base::Status {
    TOLVIA_TRY_ASSIGN(page, QueryPage::Read(std::move(body)));
    return base::Ok();
  };
  TOLVIA_TRY(transport_.Invoke(ctx, "Query", request, Signing::kSigned, read));
  return page;
}
base::Result<base::Json> DynamoDBClient::UpdateItem(const base::Context& ctx, const base::Json& request) const {
  return Call(ctx, "UpdateItem", request);
}
base::Result<base::Json> DynamoDBClient::DeleteItem(const base::Context& ctx, const base::Json& request) const {
  return Call(ctx, "DeleteItem", request);
}
base::Result<base::Json> DynamoDBClient::BatchWriteItem(const base::Context& ctx,
                                                        const base::Json& request) const {
  return Call(ctx, "BatchWriteItem", request);
}
base::Result<base::Json> DynamoDBClient::TransactWriteItems(const base::Context& ctx,
                                                            const base::Json& request) const {
  return Call(ctx, "TransactWriteItems", request);
}

base::Result<base::Json> DynamoDBClient::BatchGetItem(const base::Context& ctx,
                                                      const base::Json& request) const {
  return Call(ctx, "BatchGetItem", request);
}

// Takes the request by value because the loop writes the start key into it. A failed page ends the
// call with that error, and the items gathered so far are dropped.
base::Result<std::vector<base::Json>> DynamoDBClient::QueryAll(const base::Context& ctx,
                                                               base::Json request) const {
  std::vector<base::Json> items;
  for (;;) {
    TOLVIA_TRY_ASSIGN(auto page, Query(ctx, request));
    if (auto it = page.find("Items"); it != page.end() && it->is_array()) {
      for (auto& item : *it) items.push_back(std::move(item));
    }
    auto last = page.find("LastEvaluatedKey");
    // Only a missing, non-object or empty key ends the loop, not a page without items: pages of 2,
    // 0 and 1 items, the first two with a key, take three requests and return 3 items.
    if (last == page.end() || !last->is_object() || last->empty()) return items;
    request["ExclusiveStartKey"] = std::move(*last);
  }
}

}  // namespace tolvia::cloud
