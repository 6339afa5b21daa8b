/*
 * Converts money amounts to and from DynamoDB Number attributes and reads text attributes out of
 * items. Both money readers end in UnmarshalMoneyText, so one parser decides which texts count as
 * an amount. The Json forms of the text readers wrap the item in a JsonItem and pass it to the
 * ItemFields forms, which hold the rules.
 */
#include "internal/infrastructure/dynamodb/attributes.hpp"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"

namespace tolvia::infrastructure::dynamodb {

Json MarshalMoney(domain::vo::Money amount) { return cloud::attr::N(amount.Cents()); }

base::Result<Json> MarshalMoneyValue(domain::vo::Money amount) { return MarshalMoney(amount); }

base::Result<domain::vo::Money> UnmarshalMoney(const Json& attribute) {
  const auto text = cloud::attr::NumberTextOf(attribute);
  return UnmarshalMoneyText(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

base::Result<domain::vo::Money> UnmarshalMoneyText(std::optional<std::string_view> text) {
  if (!text) return base::Fail("money: expected DynamoDB Number attribute");
  std::string_view digits = *text;
  // A leading '+' is accepted like a leading '-'; nothing else may surround the digits.
  bool plus = !digits.empty() && digits.front() == '+';
  // std::from_chars takes a leading '-' but no '+', so the plus is cut off first: "+250" is parsed
  // as "250".
  if (plus) digits.remove_prefix(1);
  std::int64_t cents = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, cents, 10);
  // "12.5" stops at the point, so ptr != end; a value beyond 64 bits sets ec. "+-5" has become
  // "-5", which from_chars accepts, hence the separate sign test.
  bool bad = digits.empty() || ec != std::errc() || ptr != end ||
             (plus && !digits.empty() && digits.front() == '-');
  if (bad) return base::Fail("money: cannot parse DynamoDB Number as int64 cents");
  return domain::vo::MoneyFromCents(cents);
}

base::Result<std::string> AttrString(const Json& item, std::string_view name) {
  return AttrString(cloud::attr::JsonItem(item), name);
}

std::string OptString(const Json& item, std::string_view name) { return OptString(cloud::attr::JsonItem(item), name); }

base::Result<std::string> AttrString(const cloud::attr::ItemFields& item, std::string_view name) {
  const cloud::attr::ValueText value = item.Find(name);
  if (!value.present) return base::Fail("missing attribute " + base::Quote(name));
  if (!value.s) return base::Fail("attribute " + base::Quote(name) + " is not a string");
  return std::string(*value.s);
}

std::string OptString(const cloud::attr::ItemFields& item, std::string_view name) {
  // The caller cannot tell an absent attribute from a stored empty text; AttrString keeps them
  // apart.
  return std::string(item.Find(name).s.value_or(""));
}

}  // namespace tolvia::infrastructure::dynamodb
