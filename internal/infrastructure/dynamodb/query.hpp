#pragma once
// Query helpers shared by the repositories: one page, or every page (each
// further call starts at the previous answer's LastEvaluatedKey).

#include <functional>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/cloud/query_page.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// The key attributes a query reads: the table's own or those of an index.
struct QueryKeys {
  std::string_view index;  // "" for the table itself
  std::string_view pk;
  std::string_view sk;
};
inline constexpr QueryKeys kTableKeys{"", "PK", "SK"};
inline constexpr QueryKeys kGSI1Keys{"GSI1", "GSI1PK", "GSI1SK"};
inline constexpr QueryKeys kGSI3Keys{"GSI3", "GSI3PK", "GSI3SK"};

// A Query of `table` (through `keys.index` when it names one) for the items
// whose partition key is `pk` and whose sort key begins with `sk_prefix`: the
// condition "#pk = :pk AND begins_with(#sk, :sk)" with its names and values.
// The caller adds its filter (merging its own names and values into those),
// order, projection and limit.
Json PrefixQuery(std::string_view table, const QueryKeys& keys, std::string_view pk, std::string_view sk_prefix);

// The items of the first answer only: for a query whose one page is the answer
// by design (a Limit of one entry, say); a list reads every page. A failed
// call: the service's error.
base::Result<std::vector<Json>> QueryFirstPage(const base::Context& ctx, TableClient& client,
                                               const Json& request);
// The items of every answer, in answer order. A failed page fails the whole
// call (pages read before it are dropped).
base::Result<std::vector<Json>> QueryAllPages(const base::Context& ctx, TableClient& client,
                                              Json request);

// Every answer of a query, item by item: each item is moved out of its answer
// and handed to `take` before the next page is asked for, so no answer is kept
// or copied. A failed page ends the walk with the service's error (the items
// already handed over stay with the caller).
base::Status QueryEachItem(const base::Context& ctx, TableClient& client, Json request,
                           const std::function<void(Json&& item)>& take);

// Sets the request's ProjectionExpression to `attributes` (each named once,
// repeats dropped), each through an expression attribute name of its own
// ("#p0", "#p1", ...: reserved words such as status pass), added to the names
// the request already has.
void ProjectAttributes(Json& request, const std::vector<std::string_view>& attributes);

// ProjectAttributes of the item's key (PK and SK: what a skipped item is logged
// with) and `read`, the attributes its reader looks at.
void ProjectKeyAnd(Json& request, const std::vector<std::string_view>& read);

// Every answer of a query, page by page (TableClient::QueryItems: the items
// where the answer was read), each handed to `take` before the next is asked
// for. A failed page ends the walk with the service's error.
base::Status QueryEachPage(const base::Context& ctx, TableClient& client, Json request,
                           const std::function<void(const cloud::QueryPage& page)>& take);

// Logs, at warning level, an item of a list that `reader` could not decode:
// "list item skipped" with the item's "pk" and "sk" (its PK and SK texts, empty
// when the item holds none) and the reader's error wrapped in `wrap_text`.
void LogUndecodable(const Json& item, const base::Error& error, std::string_view wrap_text);
void LogUndecodable(const cloud::attr::ItemFields& item, const base::Error& error, std::string_view wrap_text);

// Decodes each item in order with `reader`; an item that does not decode is
// left out of the list and logged (LogUndecodable), so that one damaged record
// does not hide the others.
template <class T, class Reader>
std::vector<T> DecodeAll(const std::vector<Json>& items, Reader reader, std::string_view wrap_text) {
  std::vector<T> out;
  out.reserve(items.size());
  for (const Json& item : items) {
    auto entity = reader(item);
    if (!entity) {
      LogUndecodable(item, entity.error(), wrap_text);
      continue;
    }
    out.push_back(std::move(*entity));
  }
  return out;
}

// Every item of a query decoded with `reader` (ReadStaff, ...) as DecodeAll
// does, page by page as the pages come, each item read where its answer was
// read (no JSON tree of it is built). A failed page: "<failure_prefix>:
// <service error>" (the items of the pages before it may have been logged as
// undecodable already).
template <class T, class Reader>
base::Result<std::vector<T>> QueryDecoded(const base::Context& ctx, TableClient& client, Json request,
                                          std::string_view failure_prefix, Reader reader,
                                          std::string_view wrap_text) {
  std::vector<T> out;
  auto walked = QueryEachPage(ctx, client, std::move(request), [&](const cloud::QueryPage& page) {
    out.reserve(out.size() + page.ItemCount());
    for (std::size_t i = 0; i < page.ItemCount(); ++i) {
      const cloud::attr::ItemFields& item = page.Item(i);
      auto entity = reader(item);
      if (!entity) {
        LogUndecodable(item, entity.error(), wrap_text);
        continue;
      }
      out.push_back(std::move(*entity));
    }
  });
  if (!walked) return base::Fail(base::Wrap(walked.error(), failure_prefix));
  return out;
}

// The items of a query's answer decoded as DecodeAll does; a failed query:
// "<failure_prefix>: <service error>".
template <class T, class Reader>
base::Result<std::vector<T>> DecodeQueried(base::Result<std::vector<Json>> items,
                                           std::string_view failure_prefix, Reader reader,
                                           std::string_view wrap_text) {
  if (!items) return base::Fail(base::Wrap(items.error(), failure_prefix));
  return DecodeAll<T>(*items, reader, wrap_text);
}

}  // namespace tolvia::infrastructure::dynamodb
