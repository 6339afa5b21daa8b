#pragma once
// Small pieces the repositories share (internal to this folder).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// The client a repository works with: the given one, or, when none was given,
// one whose every operation fails with "dynamodb: no table client".
std::shared_ptr<DynamoDBClient> ClientOrMissing(std::shared_ptr<DynamoDBClient> client);

// {"PK": {"S": pk}, "SK": {"S": sk}}.
Json TableKey(std::string_view pk, std::string_view sk);

// One GetItem by PK and SK (eventually consistent): the item, or nullopt when
// the answer holds none. A failed call: the service's error.
base::Result<std::optional<Json>> GetOne(const base::Context& ctx, DynamoDBClient& client,
                                         const std::string& table_name, std::string_view pk,
                                         std::string_view sk);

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

// True for the errors of an ended context (canceled, deadline exceeded) themselves.
bool IsContextError(const base::Error& err);

}  // namespace tolvia::infrastructure::dynamodb
