#include "internal/infrastructure/dynamodb/query.hpp"

#include <nlohmann/json.hpp>

namespace tolvia::infrastructure::dynamodb {

namespace {
void AppendItems(const Json& answer, std::vector<Json>& out) {
  auto it = answer.find("Items");
  if (it == answer.end() || !it->is_array()) return;
  for (const Json& item : *it) out.push_back(item);
}
}  // namespace

base::Result<std::vector<Json>> QueryFirstPage(const base::Context& ctx, DynamoDBClient& client,
                                               const Json& request) {
  TOLVIA_TRY_ASSIGN(auto answer, client.Query(ctx, request));
  std::vector<Json> items;
  AppendItems(answer, items);
  return items;
}

base::Result<std::vector<Json>> QueryAllPages(const base::Context& ctx, DynamoDBClient& client,
                                              Json request) {
  std::vector<Json> items;
  for (;;) {
    TOLVIA_TRY_ASSIGN(auto answer, client.Query(ctx, request));
    AppendItems(answer, items);
    auto last = answer.find("LastEvaluatedKey");
    if (last == answer.end() || !last->is_object() || last->empty()) return items;
    request["ExclusiveStartKey"] = *last;
  }
}

}  // namespace tolvia::infrastructure::dynamodb
