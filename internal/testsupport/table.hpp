#pragma once
// Test helpers: the shared table on the local services (directly or through
// a proxy in front of its service), raw item access that bypasses the
// repositories, and a wrapping client that records requests, counts the items
// queries scanned, caps query pages and can stand in for the writes and the
// batched read (BatchWriteItem, PutItem, UpdateItem, TransactWriteItems,
// BatchGetItem).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"

namespace tolvia::testsupport {

using infrastructure::dynamodb::TableClient;
using infrastructure::dynamodb::Json;
// Attribute values of hand-made items ({"S": ...}, {"N": ...}).
namespace attr = cloud::attr;
// The store's keys and key limit, for tests that write or look for raw items.
using infrastructure::dynamodb::ErrKeyTooLong;
using infrastructure::dynamodb::GSI1PK;
using infrastructure::dynamodb::ResidencePK;
using infrastructure::dynamodb::TenantPK;

struct Store {
  std::shared_ptr<cloud::DynamoDBClient> service;
  std::shared_ptr<TableClient> client;
  std::string table;
};

// The table of the local services (call after TOLVIA_REQUIRE_SERVICES()).
Store ConnectStore();
// The same table reached through `endpoint` (a proxy in front of the table's
// service), with the cloud client's own retries.
Store ConnectStoreThrough(const std::string& endpoint);
// The address of the table's service.
std::string TableEndpoint();

// A consistent read of one item, or nullopt.
std::optional<Json> RawGet(const Store& store, std::string_view pk, std::string_view sk);
// An unconditional put of a hand-made item.
void RawPut(const Store& store, const Json& item);

class InterceptingClient final : public infrastructure::dynamodb::ForwardingClient {
 public:
  using Hook = std::function<base::Result<Json>(const base::Context& ctx, const Json& request,
                                                TableClient& inner)>;

  explicit InterceptingClient(std::shared_ptr<TableClient> inner) : ForwardingClient(std::move(inner)) {}

  // Requests made per operation ("Query", "BatchWriteItem", ...).
  int Count(const std::string& operation) const;
  std::vector<Json> Requests(const std::string& operation) const;
  // The items the service evaluated for the queries answered so far (the sum
  // of their ScannedCount).
  long Scanned() const;
  // Every Query without a Limit gets this one (0: none), so a few items make
  // several pages.
  void SetQueryPageLimit(int limit) { page_limit_ = limit; }
  // Replaces BatchWriteItem / PutItem / UpdateItem / TransactWriteItems / BatchGetItem (the hook
  // may still call the inner client).
  void SetBatchHook(Hook hook) { batch_hook_ = std::move(hook); }
  void SetPutHook(Hook hook) { put_hook_ = std::move(hook); }
  void SetUpdateHook(Hook hook) { update_hook_ = std::move(hook); }
  void SetTransactHook(Hook hook) { transact_hook_ = std::move(hook); }
  void SetBatchGetHook(Hook hook) { batch_get_hook_ = std::move(hook); }

  base::Result<Json> Query(const base::Context& ctx, const Json& request) override;

 protected:
  // Every other operation: recorded, then its hook when one is set, else the inner client.
  base::Result<Json> Forward(const char* name, Operation op, const base::Context& ctx, const Json& request) override;

 private:
  void Record(const std::string& operation, const Json& request);
  const Hook* HookOf(std::string_view operation) const;

  int page_limit_ = 0;
  Hook batch_hook_;
  Hook put_hook_;
  Hook update_hook_;
  Hook transact_hook_;
  Hook batch_get_hook_;
  mutable std::mutex mu_;
  std::map<std::string, std::vector<Json>> requests_;
  long scanned_ = 0;
};

}  // namespace tolvia::testsupport
