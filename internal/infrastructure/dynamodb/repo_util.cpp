/*
 * Carries the repositories' reads and writes to the table client and turns its answers into their
 * results. A write takes two steps: a settling function sends the request and hands the error,
 * with a description of what the write should leave, to SettleWrite, and WriteOutcome then maps
 * the settled fate to a status. PutNew runs both steps for a create. Reads go by key through
 * GetOne, or start from an ID in GSI4, whose entry ParseGSI4SK turns into the base item's key.
 */
#include "internal/infrastructure/dynamodb/repo_util.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/read_back.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

// Every operation fails; there is no table to hand it to.
class MissingClient final : public ForwardingClient {
 public:
  MissingClient() : ForwardingClient(nullptr) {}

 protected:
  // Ignores its arguments and answers each call with the same error value, so the null client
  // given to the base class is not touched here.
  base::Result<Json> Forward(const char*, Operation, const base::Context&, const Json&) override {
    static const base::Error kErr = base::Error::New("dynamodb: no table client");
    return base::Fail(kErr);
  }
};

}  // namespace

// Replacing null here lets a repository dereference its client without a check; the lack of one
// then surfaces as an ordinary failed operation.
std::shared_ptr<TableClient> ClientOrMissing(std::shared_ptr<TableClient> client) {
  if (client) return client;
  return std::make_shared<MissingClient>();
}

base::Result<std::optional<Json>> GetOne(const base::Context& ctx, TableClient& client,
                                         const std::string& table_name, std::string_view pk,
                                         std::string_view sk) {
  // Returned bare, not wrapped, because FindOne tests for this error with IsKeyTooLong before it
  // adds its prefix.
  if (base::Error over = CheckKeyLimits(pk, sk)) return base::Fail(over);
  Json request = {{"TableName", table_name}, {"Key", TableKey(pk, sk)}};
  TOLVIA_TRY_ASSIGN(auto answer, client.GetItem(ctx, request));
  auto item = answer.find("Item");
  // An absent, non-object or empty "Item" counts as not found, not as a failure: an answer of {}
  // gives nullopt.
  if (item == answer.end() || !item->is_object() || item->empty()) return std::optional<Json>();
  return std::optional<Json>(*item);
}

// `settled` tells what happened and `refused` is the caller's wording for a refusal. With a taken
// key, PutNew's caller gets the conflict error and the service's text is dropped; for a write not
// stored or of unknown outcome the settled error stays as the cause behind the prefix.
base::Status WriteOutcome(const base::Error& settled, const base::Error& refused, std::string_view failure_prefix) {
  switch (domain::repository::FateOf(settled)) {
    case domain::repository::WriteFate::kStored:
      return base::Ok();
    case domain::repository::WriteFate::kRefused:
      // Marked once: a refusal that reads as refused already (the one
      // not-found value) stays that very value.
      if (domain::repository::FateOf(refused) == domain::repository::WriteFate::kRefused) return base::Fail(refused);
      return base::Fail(domain::repository::MarkRefused(refused));
    case domain::repository::WriteFate::kNotStored:
    case domain::repository::WriteFate::kUnknown:
      break;
  }
  return base::Fail(base::Wrap(settled, failure_prefix));
}

namespace {

// A request without "Key" yields an empty object, so the end iterator is not dereferenced.
Json KeyOf(const Json& request) {
  auto key = request.find("Key");
  return key == request.end() ? Json::object() : *key;
}

}  // namespace

base::Error PutItemSettled(const base::Context& ctx, TableClient& client, const std::string& table_name,
                           const Json& request) {
  auto answer = client.PutItem(ctx, request);
  auto item = request.find("Item");
  std::vector<Leaves> leaves;
  // The expected item is taken from the request itself, so what is sent and what a read-back is
  // judged against can't drift apart. Without an "Item" the list stays empty.
  if (item != request.end()) leaves.push_back(LeavesItem(*item));
  return SettleWrite(ctx, client, table_name, base::ErrorOf(answer), std::move(leaves));
}

// `sets` is not sent. The caller must keep it equal to what the update expression writes, or a
// read-back would be judged against the wrong values.
base::Error UpdateItemSettled(const base::Context& ctx, TableClient& client, const std::string& table_name,
                              const Json& request, Json sets) {
  auto answer = client.UpdateItem(ctx, request);
  return SettleWrite(ctx, client, table_name, base::ErrorOf(answer),
                     {LeavesAttributes(KeyOf(request), std::move(sets))});
}

base::Error DeleteItemSettled(const base::Context& ctx, TableClient& client, const std::string& table_name,
                              const Json& request) {
  auto answer = client.DeleteItem(ctx, request);
  return SettleWrite(ctx, client, table_name, base::ErrorOf(answer), {LeavesNoItem(KeyOf(request))});
}

// The caller supplies `leaves` because the request's entries are not parsed here; the two must
// describe the same writes.
base::Error TransactSettled(const base::Context& ctx, TableClient& client, const std::string& table_name,
                            const Json& request, std::vector<Leaves> leaves) {
  auto answer = client.TransactWriteItems(ctx, request);
  return SettleWrite(ctx, client, table_name, base::ErrorOf(answer), std::move(leaves));
}

base::Status PutNew(const base::Context& ctx, TableClient& client, const std::string& table_name,
                    Json item, std::string conflict_message, std::string_view failure_prefix) {
  // Has to run before the item is moved into the request below.
  if (base::Error over = CheckKeyLimits(item)) return base::Fail(over);
  Json request = {{"TableName", table_name},
                  {"Item", std::move(item)},
                  {"ConditionExpression", kCreateCondition}};
  // kCreateCondition is the request's only condition, so a refusal is reported as a taken key. The
  // conflict error is built up front but reaches the caller only in that case.
  return WriteOutcome(PutItemSettled(ctx, client, table_name, request), NewConflictError(std::move(conflict_message)),
                      failure_prefix);
}

base::Result<GSI4Target> ParseGSI4SK(const Json& index_item, std::string_view kind) {
  auto value = AttrString(index_item, "GSI4SK");
  if (!value) return base::Fail(base::Wrap(value.error(), "parse GSI4SK"));
  std::vector<std::string> parts = base::Split(*value, "#");
  // The size test comes first and guards the indexing after it. An ID that itself contains "#"
  // gives a seventh part and is rejected rather than cut short.
  if (parts.size() != 6 || parts[0] != "TENANT" || parts[2] != "HOUSE" || parts[4] != kind) {
    return base::Fail("invalid GSI4SK format: " + *value);
  }
  GSI4Target target;
  target.tenant_id = parts[1];
  target.house_id = parts[3];
  target.id = parts[5];
  // "TENANT#t1#HOUSE#h2#PAYMENT#p3" gives pk "TENANT#t1#HOUSE#h2" and sk "PAYMENT#p3". Both must
  // match the base table's key format, since FindByGSI4 reads the item with them.
  target.pk = "TENANT#" + parts[1] + "#HOUSE#" + parts[3];
  target.sk = std::string(kind) + "#" + parts[5];
  return target;
}

base::Result<std::optional<GSI4Target>> FindGSI4Target(const base::Context& ctx,
                                                       TableClient& client,
                                                       const std::string& table_name,
                                                       std::string_view kind, std::string_view id,
                                                       std::string_view failure_prefix) {
  // For kind "CHARGE" and id "c7" the partition asked for is "CHARGE#c7". With Limit 1, other
  // entries under the same ID go unseen, which is why FindByGSI4 checks the record it then reads.
  Json request = {{"TableName", table_name},
                  {"IndexName", "GSI4"},
                  {"KeyConditionExpression", "#pk = :pk"},
                  {"ExpressionAttributeNames", {{"#pk", "GSI4PK"}}},
                  {"ExpressionAttributeValues",
                   {{":pk", cloud::attr::S(std::string(kind) + "#" + std::string(id))}}},
                  {"Limit", 1}};
  auto entries = QueryFirstPage(ctx, client, request);
  if (!entries) return base::Fail(base::Wrap(entries.error(), failure_prefix));
  if (entries->empty()) return std::optional<GSI4Target>();
  TOLVIA_TRY_ASSIGN(auto target, ParseGSI4SK(entries->front(), kind));
  return std::optional<GSI4Target>(std::move(target));
}

}  // namespace tolvia::infrastructure::dynamodb
