/*
 * Carries table requests as JSON to the cloud library's DynamoDB client. ServiceClient is the end
 * of the chain and checks key limits on single-item operations before sending. ForwardingClient
 * stands in front of another client and passes its operations through one method, where a wrapper
 * can step in. NewClient builds the service end and pairs it with the table name.
 */
#include "internal/infrastructure/dynamodb/client.hpp"

#include <nlohmann/json.hpp>

#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

// The refusal of a single-item request whose key (or item) is over the table's
// limits, which the service would answer with its own text: ErrKeyTooLong(),
// unsent. An empty error otherwise.
base::Error OverLimits(const Json& request, const char* member) {
  // A request without the member counts as within the limits and goes on to the service.
  auto it = request.find(member);
  if (it == request.end()) return {};
  return CheckKeyLimits(*it);
}

}  // namespace

TableClient::~TableClient() = default;

// Query is virtual, so the request takes the path the concrete class gives it. ForwardingClient
// has no QueryItems of its own and lands here, so these reads pass through its Forward as Query. A
// failed Query returns before anything is parsed.
base::Result<cloud::QueryPage> TableClient::QueryItems(const base::Context& ctx, const Json& request) {
  TOLVIA_TRY_ASSIGN(auto answer, Query(ctx, request));
  return cloud::QueryPage::FromJson(std::move(answer));
}

// The name and the member pointer must denote the same operation: an overriding Forward may go by
// the name, while the default one calls the pointer.
base::Result<Json> ForwardingClient::BatchGetItem(const base::Context& ctx, const Json& request) {
  return Forward("BatchGetItem", &TableClient::BatchGetItem, ctx, request);
}
base::Result<Json> ForwardingClient::BatchWriteItem(const base::Context& ctx, const Json& request) {
  return Forward("BatchWriteItem", &TableClient::BatchWriteItem, ctx, request);
}
base::Result<Json> ForwardingClient::DeleteItem(const base::Context& ctx, const Json& request) {
  return Forward("DeleteItem", &TableClient::DeleteItem, ctx, request);
}
base::Result<Json> ForwardingClient::GetItem(const base::Context& ctx, const Json& request) {
  return Forward("GetItem", &TableClient::GetItem, ctx, request);
}
base::Result<Json> ForwardingClient::PutItem(const base::Context& ctx, const Json& request) {
  return Forward("PutItem", &TableClient::PutItem, ctx, request);
}
base::Result<Json> ForwardingClient::Query(const base::Context& ctx, const Json& request) {
  return Forward("Query", &TableClient::Query, ctx, request);
}
base::Result<Json> ForwardingClient::TransactWriteItems(const base::Context& ctx, const Json& request) {
  return Forward("TransactWriteItems", &TableClient::TransactWriteItems, ctx, request);
}
base::Result<Json> ForwardingClient::UpdateItem(const base::Context& ctx, const Json& request) {
  return Forward("UpdateItem", &TableClient::UpdateItem, ctx, request);
}
base::Result<Json> ForwardingClient::Forward(const char* /*name*/, Operation op, const base::Context& ctx,
                                             const Json& request) {
  // The pointer names a TableClient member, yet the call is virtual, so the target's own override
  // runs. The parentheses are needed because a call binds tighter than .* does.
  return (Target().*op)(ctx, request);
}

ServiceClient::ServiceClient(std::shared_ptr<const cloud::DynamoDBClient> service)
    : service_(std::move(service)) {}

// Sent without a key check here: a batch nests its keys under RequestItems, and OverLimits looks
// only at a top-level member.
base::Result<Json> ServiceClient::BatchGetItem(const base::Context& ctx, const Json& request) {
  return service_->BatchGetItem(ctx, request);
}
base::Result<Json> ServiceClient::BatchWriteItem(const base::Context& ctx, const Json& request) {
  return service_->BatchWriteItem(ctx, request);
}
base::Result<Json> ServiceClient::DeleteItem(const base::Context& ctx, const Json& request) {
  if (base::Error over = OverLimits(request, "Key")) return base::Fail(over);
  return service_->DeleteItem(ctx, request);
}
base::Result<Json> ServiceClient::GetItem(const base::Context& ctx, const Json& request) {
  if (base::Error over = OverLimits(request, "Key")) return base::Fail(over);
  return service_->GetItem(ctx, request);
}
base::Result<Json> ServiceClient::PutItem(const base::Context& ctx, const Json& request) {
  // A put has no Key member; its key attributes are inside Item, so that is what gets checked.
  if (base::Error over = OverLimits(request, "Item")) return base::Fail(over);
  return service_->PutItem(ctx, request);
}
base::Result<Json> ServiceClient::Query(const base::Context& ctx, const Json& request) {
  return service_->Query(ctx, request);
}
// Goes to the service's own QueryItems, bypassing both Query above and the conversion in the base
// class.
base::Result<cloud::QueryPage> ServiceClient::QueryItems(const base::Context& ctx, const Json& request) {
  return service_->QueryItems(ctx, request);
}
base::Result<Json> ServiceClient::TransactWriteItems(const base::Context& ctx,
                                                     const Json& request) {
  return service_->TransactWriteItems(ctx, request);
}
base::Result<Json> ServiceClient::UpdateItem(const base::Context& ctx, const Json& request) {
  if (base::Error over = OverLimits(request, "Key")) return base::Fail(over);
  return service_->UpdateItem(ctx, request);
}

base::Result<Client> NewClient(const base::Context& /*ctx*/, std::string table_name,
                               const cloud::Config& config) {
  static const base::Error kTableRequired =
      base::Error::New("dynamodb: tolvia table name is required");
  if (table_name.empty()) return base::Fail(kTableRequired);
  // Reached only with a non-empty name, so a refused call builds no service client.
  auto service = std::make_shared<const cloud::DynamoDBClient>(config);
  return Client(std::make_shared<ServiceClient>(std::move(service)), std::move(table_name));
}

}  // namespace tolvia::infrastructure::dynamodb
