/*
 * Builds DynamoDB Query requests and walks their answers. PrefixQuery makes the base request,
 * ProjectAttributes or ProjectKeyAnd can then narrow the attributes returned, and the result goes
 * to one of the query functions. The multi-page walks each work on their own copy of the request
 * and set its ExclusiveStartKey from the answer just read, so pages can only be fetched one after
 * another.
 */
#include "internal/infrastructure/dynamodb/query.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "internal/base/log.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"

namespace tolvia::infrastructure::dynamodb {

Json PrefixQuery(std::string_view table, const QueryKeys& keys, std::string_view pk, std::string_view sk_prefix) {
  Json request = {{"TableName", table},
                  {"KeyConditionExpression", "#pk = :pk AND begins_with(#sk, :sk)"},
                  {"ExpressionAttributeNames", {{"#pk", keys.pk}, {"#sk", keys.sk}}},
                  {"ExpressionAttributeValues", {{":pk", cloud::attr::S(pk)}, {":sk", cloud::attr::S(sk_prefix)}}}};
  // The key is set only for a named index, since DynamoDB rejects an empty IndexName.
  if (!keys.index.empty()) request["IndexName"] = keys.index;
  return request;
}

namespace {
// Moves the answer's items to the end of `out` (the answer is not used again).
void AppendItems(Json& answer, std::vector<Json>& out) {
  auto it = answer.find("Items");
  // An answer without an Items array adds nothing and is not treated as an error.
  if (it == answer.end() || !it->is_array()) return;
  auto& items = it->get_ref<Json::array_t&>();
  // The first page's array is taken over whole; only later pages pay for moving item by item.
  if (out.empty()) {
    out = std::move(items);
    return;
  }
  out.reserve(out.size() + items.size());
  for (Json& item : items) out.push_back(std::move(item));
}
}  // namespace

base::Result<std::vector<Json>> QueryFirstPage(const base::Context& ctx, TableClient& client,
                                               const Json& request) {
  TOLVIA_TRY_ASSIGN(auto answer, client.Query(ctx, request));
  std::vector<Json> items;
  AppendItems(answer, items);
  return items;
}

base::Result<std::vector<Json>> QueryAllPages(const base::Context& ctx, TableClient& client,
                                              Json request) {
  std::vector<Json> items;
  for (;;) {
    TOLVIA_TRY_ASSIGN(auto answer, client.Query(ctx, request));
    AppendItems(answer, items);
    auto last = answer.find("LastEvaluatedKey");
    // A filter can leave a page empty while more follow, so the missing key ends the loop, not an
    // empty page: pages of 2, 0 and 3 items return 5.
    if (last == answer.end() || !last->is_object() || last->empty()) return items;
    request["ExclusiveStartKey"] = std::move(*last);
  }
}

base::Status QueryEachItem(const base::Context& ctx, TableClient& client, Json request,
                           const std::function<void(Json&& item)>& take) {
  for (;;) {
    TOLVIA_TRY_ASSIGN(auto answer, client.Query(ctx, request));
    if (auto items = answer.find("Items"); items != answer.end() && items->is_array()) {
      // `take` may empty the item, which leaves LastEvaluatedKey, a separate member of the answer,
      // intact for the next request.
      for (Json& item : *items) take(std::move(item));
    }
    auto last = answer.find("LastEvaluatedKey");
    if (last == answer.end() || !last->is_object() || last->empty()) return base::Ok();
    request["ExclusiveStartKey"] = std::move(*last);
  }
}

base::Status QueryEachPage(const base::Context& ctx, TableClient& client, Json request,
                           const std::function<void(const cloud::QueryPage& page)>& take) {
  for (;;) {
    TOLVIA_TRY_ASSIGN(auto page, client.QueryItems(ctx, request));
    // The page lives only for this round, so `take` must not keep a reference to it.
    take(page);
    auto last = page.Rest().find("LastEvaluatedKey");
    if (last == page.Rest().end() || !last->is_object() || last->empty()) return base::Ok();
    request["ExclusiveStartKey"] = std::move(*last);
  }
}

void LogUndecodable(const Json& item, const base::Error& error, std::string_view wrap_text) {
  LogUndecodable(cloud::attr::JsonItem(item), error, wrap_text);
}

void LogUndecodable(const cloud::attr::ItemFields& item, const base::Error& error, std::string_view wrap_text) {
  base::log::Default()->Warn("list item skipped",
                             {{"pk", OptString(item, "PK")},
                              {"sk", OptString(item, "SK")},
                              {"error", base::Wrap(error, wrap_text)}});
}

void ProjectKeyAnd(Json& request, const std::vector<std::string_view>& read) {
  // `read` may name PK or SK again, because ProjectAttributes drops repeats.
  std::vector<std::string_view> attributes = {"PK", "SK"};
  attributes.insert(attributes.end(), read.begin(), read.end());
  ProjectAttributes(request, attributes);
}

void ProjectAttributes(Json& request, const std::vector<std::string_view>& attributes) {
  // Creates the object if the request has none. Generated names have a digit after "#p", so they
  // cannot overwrite PrefixQuery's "#pk" and "#sk".
  Json& names = request["ExpressionAttributeNames"];
  std::string projection;
  int n = 0;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const std::string_view attribute = attributes[i];
    // Only earlier entries are searched, so the first occurrence stays; DynamoDB rejects a
    // projection that names a path twice. PK, SK, status, PK gives "#p0, #p1, #p2".
    if (std::find(attributes.begin(), attributes.begin() + i, attribute) != attributes.begin() + i) {
      continue;
    }
    const std::string placeholder = "#p" + std::to_string(n++);
    names[placeholder] = std::string(attribute);
    if (!projection.empty()) projection += ", ";
    projection += placeholder;
  }
  request["ProjectionExpression"] = std::move(projection);
}

}  // namespace tolvia::infrastructure::dynamodb
