#pragma once
// The money attribute codec and the reader of required text attributes.

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// A Number whose text is the signed count of cents in base 10 ("-250", "0").
Json MarshalMoney(domain::vo::Money amount);
// The same, in the form the field updates call (the error never happens).
base::Result<Json> MarshalMoneyValue(domain::vo::Money amount);
// Not a Number: "money: expected DynamoDB Number attribute"; a text that is not
// a base-10 signed 64-bit integer: "money: cannot parse DynamoDB Number as int64
// cents". Both fresh errors wrapping nothing.
base::Result<domain::vo::Money> UnmarshalMoney(const Json& attribute);
// The same of a Number's text (nullopt: not a Number).
base::Result<domain::vo::Money> UnmarshalMoneyText(std::optional<std::string_view> number_text);

// The text of a required String attribute: absent: "missing attribute %q";
// another kind: "attribute %q is not a string". The text may be empty.
base::Result<std::string> AttrString(const Json& item, std::string_view name);

// The text of an optional String attribute ("" when absent or of another kind).
std::string OptString(const Json& item, std::string_view name);

// The same two of an item wherever it lies.
base::Result<std::string> AttrString(const cloud::attr::ItemFields& item, std::string_view name);
std::string OptString(const cloud::attr::ItemFields& item, std::string_view name);

}  // namespace tolvia::infrastructure::dynamodb
