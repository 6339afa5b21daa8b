#include "internal/cloud/query_page.hpp"

#include <simdjson.h>

#include "internal/base/json_parsers.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace tolvia::cloud {

namespace {

// The text of a member that is a string, nullopt for any other value.
std::optional<std::string_view> TextOf(simdjson::dom::element value) {
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
  return text;
}

// An item of the parse: each lookup walks the item's members (a handful), the
// last of a repeated name counting, as in the answer's JSON tree.
class ParsedItem final : public attr::ItemFields {
 public:
  explicit ParsedItem(simdjson::dom::element item) : item_(item) {}

  attr::ValueText Find(std::string_view name) const override {
    simdjson::dom::object item;
    if (item_.get_object().get(item) != simdjson::SUCCESS) return {};
    std::optional<simdjson::dom::element> value;
    for (simdjson::dom::key_value_pair member : item) {
      if (member.key == name) value = member.value;
    }
    if (!value) return {};
    attr::ValueText text;
    text.present = true;
    simdjson::dom::object typed;
    if (value->get_object().get(typed) != simdjson::SUCCESS) return text;
    for (simdjson::dom::key_value_pair member : typed) {
      if (member.key == "S") text.s = TextOf(member.value);
      if (member.key == "N") text.n = TextOf(member.value);
    }
    return text;
  }

 private:
  simdjson::dom::element item_;
};

}  // namespace

struct QueryPage::Parse {
  ~Parse() { base::JsonParsers().Give(std::move(parser)); }

  std::unique_ptr<simdjson::dom::parser> parser;
  std::vector<ParsedItem> parsed;  // items read in the parser's document
  std::vector<base::Json> trees;   // or items read as JSON trees
  std::vector<attr::JsonItem> tree_items;
};

QueryPage::QueryPage() = default;
QueryPage::QueryPage(QueryPage&&) noexcept = default;
QueryPage& QueryPage::operator=(QueryPage&&) noexcept = default;
QueryPage::~QueryPage() = default;

base::Result<QueryPage> QueryPage::Read(std::string body) {
  if (body.empty()) return QueryPage();
  if (!base::HasSurrogateEscape(body)) {
    // The parser reads up to a padding past the text's end; a body's spare
    // capacity usually holds it already.
    if (body.capacity() < body.size() + simdjson::SIMDJSON_PADDING) body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
    auto parse = std::make_unique<Parse>();
    parse->parser = base::JsonParsers().Take();
    simdjson::dom::element root;
    simdjson::dom::object answer;
    if (parse->parser->parse(body.data(), body.size(), false).get(root) == simdjson::SUCCESS &&
        root.get_object().get(answer) == simdjson::SUCCESS) {
      QueryPage page;
      bool members_read = true;
      for (simdjson::dom::key_value_pair member : answer) {
        if (member.key == "Items") {
          // A repeated member: the last one counts, as in the JSON tree.
          parse->parsed.clear();
          simdjson::dom::array items;
          if (member.value.get_array().get(items) != simdjson::SUCCESS) continue;
          parse->parsed.reserve(items.size());
          for (simdjson::dom::element item : items) parse->parsed.emplace_back(item);
          continue;
        }
        // The other members are few and small: read as ParseJson reads them.
        auto value = base::ParseJson(simdjson::minify(member.value));
        if (!value) {
          members_read = false;
          break;
        }
        page.rest_[std::string(member.key)] = std::move(*value);
      }
      if (members_read) {
        page.items_.reserve(parse->parsed.size());
        for (const ParsedItem& item : parse->parsed) page.items_.push_back(&item);
        page.parse_ = std::move(parse);
        return page;
      }
    }
  }
  TOLVIA_TRY_ASSIGN(auto answer, base::ParseJson(body));
  return FromJson(std::move(answer));
}

QueryPage QueryPage::FromJson(base::Json answer) {
  QueryPage page;
  auto parse = std::make_unique<Parse>();
  if (answer.is_object()) {
    if (auto it = answer.find("Items"); it != answer.end()) {
      if (it->is_array()) parse->trees = std::move(it->get_ref<base::Json::array_t&>());
      answer.erase(it);
    }
    page.rest_ = std::move(answer);
  }
  parse->tree_items.reserve(parse->trees.size());
  for (const base::Json& item : parse->trees) parse->tree_items.emplace_back(item);
  page.items_.reserve(parse->tree_items.size());
  for (const attr::JsonItem& item : parse->tree_items) page.items_.push_back(&item);
  page.parse_ = std::move(parse);
  return page;
}

}  // namespace tolvia::cloud
