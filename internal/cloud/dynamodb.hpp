#pragma once
// DynamoDB over the JSON protocol (signed, service "dynamodb"). Requests and
// answers are the service's own JSON shapes; build attribute values with
// internal/cloud/attr.hpp.
//
//   cloud::DynamoDBClient ddb(config);
//   auto put = ddb.PutItem(ctx, {{"TableName", table},
//                                {"Item", {{"PK", attr::S(pk)}, {"SK", attr::S(sk)}}},
//                                {"ConditionExpression", "attribute_not_exists(PK)"}});
//   if (!put && cloud::IsErrorCode(put.error(), "ConditionalCheckFailedException")) ...
//   auto got = ddb.GetItem(ctx, {{"TableName", table}, {"Key", attr::Key(pk, sk)}});
//   // (*got)["Item"] is absent when there is no such item.
//   auto page = ddb.Query(ctx, {{"TableName", table}, {"IndexName", "GSI1"},
//                               {"KeyConditionExpression", "GSI1PK = :p"},
//                               {"ExpressionAttributeValues", {{":p", attr::S(v)}}}});
//   // (*page)["Items"], and (*page)["LastEvaluatedKey"] when there is more: pass it
//   // back as "ExclusiveStartKey". QueryAll follows the pages for you.
//
// Errors: see errors.hpp (codes like ConditionalCheckFailedException,
// TransactionCanceledException with its CancellationReasons in ServiceError::body).
// Methods are virtual so a test can wrap a real client to inject faults.

#include <string>
#include <string_view>
#include <vector>

#include "internal/cloud/query_page.hpp"
#include "internal/cloud/transport.hpp"

namespace tolvia::cloud {

class DynamoDBClient {
 public:
  explicit DynamoDBClient(Config config, std::string endpoint = "");
  virtual ~DynamoDBClient();

  virtual base::Result<base::Json> PutItem(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> GetItem(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> Query(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> UpdateItem(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> DeleteItem(const base::Context& ctx, const base::Json& request) const;
  // The answer's "UnprocessedItems" holds what the service did not write (same
  // shape as "RequestItems"); the caller sends it again.
  virtual base::Result<base::Json> BatchWriteItem(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> TransactWriteItems(const base::Context& ctx,
                                                      const base::Json& request) const;
  // At most 100 keys a request. The answer's "Responses" holds the items found
  // by table; "UnprocessedKeys" (same shape as "RequestItems") what the service
  // did not read this time: the caller asks again.
  virtual base::Result<base::Json> BatchGetItem(const base::Context& ctx, const base::Json& request) const;

  // A Query whose answer's items are read where its parse left them, without a
  // JSON tree each (query_page.hpp): for long lists.
  virtual base::Result<QueryPage> QueryItems(const base::Context& ctx, const base::Json& request) const;

  // Every item of a query, following LastEvaluatedKey until the last page.
  base::Result<std::vector<base::Json>> QueryAll(const base::Context& ctx, base::Json request) const;

  // Any other operation ("Scan", "DescribeTable", ...).
  base::Result<base::Json> Call(const base::Context& ctx, std::string_view operation,
                                const base::Json& request) const;

  const std::string& endpoint() const { return transport_.endpoint(); }

 private:
  JsonProtocolClient transport_;
};

}  // namespace tolvia::cloud
