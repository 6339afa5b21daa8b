#pragma once
// The store's entry object and the narrow table interface every repository
// holds. The service client of the cloud library meets the interface through
// ServiceClient; tests wrap a real client to count, page or refuse requests.
//
//   auto client = dynamodb::NewClient(ctx, "tolvia", config);
//   if (client) {
//     auto payments = dynamodb::NewPaymentRepo(client->SDK(), client->TableName());
//   }

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::cloud {
class DynamoDBClient;
class QueryPage;
struct Config;
}  // namespace tolvia::cloud

namespace tolvia::infrastructure::dynamodb {

// An item or a request/answer record: the service's own JSON shapes.
using Json = nlohmann::json;

// The table operations the store uses. Each takes the call's context and
// the service's request record, and answers the service's answer record.
class TableClient {
 public:
  virtual ~TableClient();
  virtual base::Result<Json> BatchGetItem(const base::Context& ctx, const Json& request) = 0;
  virtual base::Result<Json> BatchWriteItem(const base::Context& ctx, const Json& request) = 0;
  virtual base::Result<Json> DeleteItem(const base::Context& ctx, const Json& request) = 0;
  virtual base::Result<Json> GetItem(const base::Context& ctx, const Json& request) = 0;
  virtual base::Result<Json> PutItem(const base::Context& ctx, const Json& request) = 0;
  virtual base::Result<Json> Query(const base::Context& ctx, const Json& request) = 0;
  virtual base::Result<Json> TransactWriteItems(const base::Context& ctx, const Json& request) = 0;
  virtual base::Result<Json> UpdateItem(const base::Context& ctx, const Json& request) = 0;

  // A Query whose items stay where the answer was read (cloud/query_page.hpp),
  // for the long lists. Unless a client gives its own, it is read through
  // Query, so that a wrapper that changes or watches Query sees it as well;
  // the service client reads the items from the answer's parse.
  virtual base::Result<cloud::QueryPage> QueryItems(const base::Context& ctx, const Json& request);
};

// A table client that hands every operation on to another one. Each operation
// goes through Forward, so a wrapper changes one operation by overriding it, or
// every one at once by overriding Forward (to count, hold or refuse requests);
// what it leaves alone reaches the target unchanged.
class ForwardingClient : public TableClient {
 public:
  // One of the table operations, as the member of TableClient it names.
  using Operation = base::Result<Json> (TableClient::*)(const base::Context&, const Json&);

  // `target` may be null only in a wrapper whose Forward never reaches it.
  explicit ForwardingClient(std::shared_ptr<TableClient> target) : target_(std::move(target)) {}

  base::Result<Json> BatchGetItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> BatchWriteItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> DeleteItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> GetItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> PutItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> Query(const base::Context& ctx, const Json& request) override;
  base::Result<Json> TransactWriteItems(const base::Context& ctx, const Json& request) override;
  base::Result<Json> UpdateItem(const base::Context& ctx, const Json& request) override;

 protected:
  // The operation `op` (called `name`: "GetItem", "Query", ...) of the target.
  virtual base::Result<Json> Forward(const char* name, Operation op, const base::Context& ctx, const Json& request);
  TableClient& Target() const { return *target_; }

 private:
  std::shared_ptr<TableClient> target_;
};

// The cloud library's DynamoDB client seen through TableClient. A single-item
// request whose key or item is over the table's limits is not sent: it fails
// with ErrKeyTooLong() (key_limits.hpp), as the batched ones do item by item.
class ServiceClient final : public TableClient {
 public:
  explicit ServiceClient(std::shared_ptr<const cloud::DynamoDBClient> service);
  base::Result<Json> BatchGetItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> BatchWriteItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> DeleteItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> GetItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> PutItem(const base::Context& ctx, const Json& request) override;
  base::Result<Json> Query(const base::Context& ctx, const Json& request) override;
  base::Result<Json> TransactWriteItems(const base::Context& ctx, const Json& request) override;
  base::Result<Json> UpdateItem(const base::Context& ctx, const Json& request) override;
  base::Result<cloud::QueryPage> QueryItems(const base::Context& ctx, const Json& request) override;

 private:
  std::shared_ptr<const cloud::DynamoDBClient> service_;
};

// The store's entry object: the service client and the table name. Immutable.
class Client {
 public:
  Client(std::shared_ptr<TableClient> dynamo, std::string tolvia_table)
      : dynamo_(std::move(dynamo)), tolvia_table_(std::move(tolvia_table)) {}

  const std::string& TableName() const { return tolvia_table_; }
  // The table operations every repository is built on.
  const std::shared_ptr<TableClient>& SDK() const { return dynamo_; }

 private:
  std::shared_ptr<TableClient> dynamo_;
  std::string tolvia_table_;
};

// "dynamodb: tolvia table name is required" for an empty name (a name is used
// exactly as given, blanks included). The context is not used.
base::Result<Client> NewClient(const base::Context& ctx, std::string table_name,
                               const cloud::Config& config);

}  // namespace tolvia::infrastructure::dynamodb
