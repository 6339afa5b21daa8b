#pragma once
// Small pieces the repositories share (internal to this folder).

#include <memory>
#include <nlohmann/json.hpp>  // FindOne handles items by value; only this folder's sources include it
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/read_back.hpp"

namespace tolvia::infrastructure::dynamodb {

// The client a repository works with: the given one, or, when none was given,
// one whose every operation fails with "dynamodb: no table client".
std::shared_ptr<TableClient> ClientOrMissing(std::shared_ptr<TableClient> client);

// One GetItem by PK and SK (eventually consistent): the item, or nullopt when
// the answer holds none. A failed call: the service's error. A key over the
// table's limits is not sent: ErrKeyTooLong().
base::Result<std::optional<Json>> GetOne(const base::Context& ctx, TableClient& client,
                                         const std::string& table_name, std::string_view pk,
                                         std::string_view sk);

// A lookup by PK and SK decoded with `decode`: nullopt when there is no item. A
// failed lookup: "<failure_prefix>: <service error>" (a key over the limits:
// ErrKeyTooLong() unwrapped); a failed decode: the reader's error unchanged.
template <class T, class Reader>
base::Result<std::optional<T>> FindOne(const base::Context& ctx, TableClient& client,
                                       const std::string& table_name, std::string_view pk,
                                       std::string_view sk, Reader decode,
                                       std::string_view failure_prefix) {
  auto item = GetOne(ctx, client, table_name, pk, sk);
  if (!item) return base::Fail(IsKeyTooLong(item.error()) ? item.error() : base::Wrap(item.error(), failure_prefix));
  if (!*item) return std::optional<T>();
  TOLVIA_TRY_ASSIGN(auto entity, decode(**item));
  return std::optional<T>(std::move(entity));
}

// The writes of the repositories, each settled by the rule of read_back.hpp
// (a lost answer or an answer to a resent request is read back and judged
// against what the write leaves):
// - PutItemSettled: one PutItem of `request`; it leaves its "Item" as sent;
// - UpdateItemSettled: one UpdateItem of `request`; it leaves the item under
//   the request's "Key" holding `sets` (the attributes and values its update
//   expression sets, {"status": {"S": "revoked"}});
// - DeleteItemSettled: one DeleteItem of `request`; it leaves no item under the
//   request's "Key";
// - TransactSettled: one TransactWriteItems of `request`; it leaves `leaves`.
// Each answers the settled error (empty when stored; its fate is
// domain::repository::FateOf's).
base::Error PutItemSettled(const base::Context& ctx, TableClient& client, const std::string& table_name,
                           const Json& request);
base::Error UpdateItemSettled(const base::Context& ctx, TableClient& client, const std::string& table_name,
                              const Json& request, Json sets);
base::Error DeleteItemSettled(const base::Context& ctx, TableClient& client, const std::string& table_name,
                              const Json& request);
base::Error TransactSettled(const base::Context& ctx, TableClient& client, const std::string& table_name,
                            const Json& request, std::vector<Leaves> leaves);

// The condition of every create: no item under the key yet.
inline constexpr const char* kCreateCondition = "attribute_not_exists(PK)";

// The repositories' answer for a settled write: Ok when stored; `refused`
// (its text, kind and detail) still marked refused when another write refused
// it; "<failure_prefix>: <error>" otherwise (an unknown outcome keeps its
// mark). The fate that FateOf reads (domain/repository/write_outcome.hpp) is
// thus the store's own, handed up unchanged.
base::Status WriteOutcome(const base::Error& settled, const base::Error& refused, std::string_view failure_prefix);

// One PutItem of a new item under kCreateCondition (PutItemSettled). A taken key answers a
// ConflictError carrying `conflict_message`; an item whose keys are over the
// table's limits ErrKeyTooLong(), unsent; another failure
// "<failure_prefix>: <service error>".
base::Status PutNew(const base::Context& ctx, TableClient& client, const std::string& table_name,
                    Json item, std::string conflict_message, std::string_view failure_prefix);

// The key of the base item named by a GSI4SK "TENANT#t#HOUSE#h#<kind>#id" of an
// index answer: exactly six parts split at every "#", the first "TENANT", the
// third "HOUSE", the fifth `kind`. GSI4SK missing or not a text: "parse GSI4SK:
// %w"; another shape: "invalid GSI4SK format: <value>".
struct GSI4Target {
  std::string tenant_id;
  std::string house_id;
  std::string id;
  std::string pk;
  std::string sk;
};
base::Result<GSI4Target> ParseGSI4SK(const Json& index_item, std::string_view kind);

// The base item's key of the record `id` of `kind` ("CHARGE", "PAYMENT"): the
// first entry of one GSI4 query page (GSI4PK "<kind>#<id>", Limit 1) read with
// ParseGSI4SK; nullopt when the index holds none. A failed query:
// "<failure_prefix>: <service error>"; a malformed entry: ParseGSI4SK's error.
base::Result<std::optional<GSI4Target>> FindGSI4Target(const base::Context& ctx,
                                                       TableClient& client,
                                                       const std::string& table_name,
                                                       std::string_view kind, std::string_view id,
                                                       std::string_view failure_prefix);

// The record `id` of `kind` found through GSI4 (FindGSI4Target, its failures
// wrapped in `find_failure_prefix`) and read from its base item (FindOne, with
// `fetch_failure_prefix`). nullopt as well when the base item holds another
// record than the one asked for: the index may lag behind a replacement of that
// key, and identifiers repeat across communities, so the record's `id_of`,
// TenantID and HouseID must match the id and the entry's community and house.
template <class T, class Reader>
base::Result<std::optional<T>> FindByGSI4(const base::Context& ctx, TableClient& client,
                                          const std::string& table_name, std::string_view kind,
                                          std::string_view id, Reader decode,
                                          const std::string& (T::*id_of)() const,
                                          std::string_view find_failure_prefix,
                                          std::string_view fetch_failure_prefix) {
  TOLVIA_TRY_ASSIGN(auto target, FindGSI4Target(ctx, client, table_name, kind, id, find_failure_prefix));
  if (!target) return std::optional<T>();
  const GSI4Target& key = *target;
  auto found = FindOne<T>(ctx, client, table_name, key.pk, key.sk, decode, fetch_failure_prefix);
  if (!found || !*found) return found;
  const T& record = **found;
  if ((record.*id_of)() != id || record.TenantID() != key.tenant_id ||
      record.HouseID() != key.house_id) {
    return std::optional<T>();
  }
  return found;
}

}  // namespace tolvia::infrastructure::dynamodb
