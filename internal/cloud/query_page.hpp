#pragma once
// One Query answer whose items are read where the answer's parse left them:
// no JSON tree is built for an item, so a reader of a long list copies only the
// texts it keeps.
//
//   auto page = ddb.QueryItems(ctx, request);            // a QueryPage
//   for (std::size_t i = 0; i < page->ItemCount(); ++i) {
//     attr::ValueText name = page->Item(i).Find("name");  // .present, .s, .n
//   }
//   page->Rest()["LastEvaluatedKey"] ...                  // every other member, as JSON
//
// An answer the fast parser does not take (or might read otherwise than the
// reference parser) is read as ParseJson reads it, its items then held as JSON
// trees behind the same interface: either way an item reads as the tree of the
// answer would.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/error.hpp"
#include "internal/base/json.hpp"
#include "internal/cloud/attr.hpp"

namespace tolvia::cloud {

class QueryPage {
 public:
  QueryPage();
  QueryPage(QueryPage&&) noexcept;
  QueryPage& operator=(QueryPage&&) noexcept;
  ~QueryPage();

  // The answer's text read: its items (the "Items" array; none when the answer
  // holds no array there) and the rest. A text that is not JSON fails with the
  // reference parser's error; an empty text, or an answer that is not an
  // object, holds nothing.
  static base::Result<QueryPage> Read(std::string body);
  // An answer already read as JSON: its items are moved out of it.
  static QueryPage FromJson(base::Json answer);

  std::size_t ItemCount() const { return items_.size(); }
  // Item `i` (below ItemCount()), valid as long as the page.
  const attr::ItemFields& Item(std::size_t i) const { return *items_[i]; }
  // Every member of the answer but "Items" ("LastEvaluatedKey", "Count",
  // "ScannedCount", ...), as JSON; an empty object when there is none.
  base::Json& Rest() { return rest_; }
  const base::Json& Rest() const { return rest_; }

 private:
  struct Parse;
  std::unique_ptr<Parse> parse_;
  std::vector<const attr::ItemFields*> items_;
  base::Json rest_ = base::Json::object();
};

}  // namespace tolvia::cloud
