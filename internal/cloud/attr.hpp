#pragma once
// DynamoDB attribute values in their wire form, on base::Json.
//
//   base::Json item = {{"PK", attr::S("TENANT#t1")}, {"SK", attr::S("PAYMENT#p1")},
//                      {"Amount", attr::N(1250)}, {"Paid", attr::Bool(true)},
//                      {"Tags", attr::L({attr::S("a"), attr::S("b")})},
//                      {"Meta", attr::M({{"by", attr::S("ana")}})}, {"Note", attr::Null()}};
//   std::optional<std::string> pk = attr::GetS(item, "PK");
//   std::optional<long long> amount = attr::GetInt(item, "Amount");
//
// Readers answer nullopt / nullptr when the attribute is absent or of another type.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/json.hpp"

namespace tolvia::cloud::attr {

base::Json S(std::string_view value);                   // {"S": value}
base::Json NText(std::string_view number_text);         // {"N": text} exactly as given
template <std::integral T>
base::Json N(T value) {                                 // {"N": "12"}
  return NText(std::to_string(value));
}
base::Json N(double value);                             // shortest text that reads back the same
base::Json Bool(bool value);                            // {"BOOL": value}
base::Json Null();                                      // {"NULL": true}
base::Json M(base::Json members);                       // {"M": {name: attribute value, ...}}
base::Json L(std::vector<base::Json> values);           // {"L": [attribute value, ...]}
base::Json SS(const std::vector<std::string>& values);  // {"SS": [...]}

// {"PK": {"S": pk}, "SK": {"S": sk}}: the table's primary key.
base::Json Key(std::string_view pk, std::string_view sk);

// Readers of one attribute value.
std::optional<std::string> StringOf(const base::Json& value);  // S
std::optional<std::string> NumberTextOf(const base::Json& value);  // N, as text
std::optional<long long> IntOf(const base::Json& value);       // N holding an integer
std::optional<double> DoubleOf(const base::Json& value);       // N
std::optional<bool> BoolOf(const base::Json& value);           // BOOL
bool IsNull(const base::Json& value);                          // NULL
const base::Json* MapOf(const base::Json& value);              // M: the members object
const base::Json* ListOf(const base::Json& value);             // L: the array
std::optional<std::vector<std::string>> StringSetOf(const base::Json& value);  // SS

// Readers of the attribute `name` of an item (a JSON object of attribute values).
const base::Json* Get(const base::Json& item, std::string_view name);
std::optional<std::string> GetS(const base::Json& item, std::string_view name);
std::optional<std::string> GetNText(const base::Json& item, std::string_view name);
std::optional<long long> GetInt(const base::Json& item, std::string_view name);
std::optional<double> GetDouble(const base::Json& item, std::string_view name);
std::optional<bool> GetBool(const base::Json& item, std::string_view name);
const base::Json* GetM(const base::Json& item, std::string_view name);
const base::Json* GetL(const base::Json& item, std::string_view name);
std::optional<std::vector<std::string>> GetSS(const base::Json& item, std::string_view name);

// One attribute of an item as the item readers look at it: whether the item
// holds it, and the text of its "S" member and of its "N" member, each when the
// value has that member as a string (as StringOf and NumberTextOf read them).
struct ValueText {
  bool present = false;
  std::optional<std::string_view> s;
  std::optional<std::string_view> n;
};

// An item's attributes by name, wherever the item lies: a JSON tree (JsonItem)
// or the parse of a Query answer (QueryPage). The texts stay valid as long as
// the item does. When a name is repeated, the last one counts.
class ItemFields {
 public:
  virtual ~ItemFields() = default;
  virtual ValueText Find(std::string_view name) const = 0;
};

// An item held as a JSON tree (the tree must outlive it).
class JsonItem final : public ItemFields {
 public:
  explicit JsonItem(const base::Json& item) : item_(&item) {}
  ValueText Find(std::string_view name) const override;

 private:
  const base::Json* item_;
};

}  // namespace tolvia::cloud::attr
