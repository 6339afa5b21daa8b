/*
 * Builds and reads JSON attribute values in which a one-member object names the type, such as
 * {"S": "x"} or {"N": "12"}. The builders wrap a plain value in its tag. The readers look up the
 * tag, check the JSON type beneath it and answer nothing on a mismatch instead of throwing. The
 * readers that take a name first find the attribute in an item and then hand it to the matching
 * reader.
 */
#include "internal/cloud/attr.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace tolvia::cloud::attr {

using base::Json;

Json S(std::string_view value) { return Json{{"S", std::string(value)}}; }
// A number travels as text, so its digits are kept exactly as given and do not pass through a
// double.
Json NText(std::string_view number_text) { return Json{{"N", std::string(number_text)}}; }
// The text is the shortest that reads back as the same double: 0.1 becomes "0.1".
Json N(double value) { return NText(fmt::format("{}", value)); }
Json Bool(bool value) { return Json{{"BOOL", value}}; }
Json Null() { return Json{{"NULL", true}}; }
Json M(Json members) {
  // Anything but an object, a null JSON value included, becomes an empty map, so the tag always
  // holds an object.
  if (!members.is_object()) members = Json::object();
  return Json{{"M", std::move(members)}};
}
Json L(std::vector<Json> values) {
  // Starting from an explicit array makes an empty input give [] and not null.
  Json list = Json::array();
  for (auto& v : values) list.push_back(std::move(v));
  return Json{{"L", std::move(list)}};
}
Json SS(const std::vector<std::string>& values) { return Json{{"SS", values}}; }

Json Key(std::string_view pk, std::string_view sk) { return Json{{"PK", S(pk)}, {"SK", S(sk)}}; }

namespace {

// The pointer leads into the caller's value and is good only while that value lives unchanged.
const Json* Member(const Json& value, const char* type) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(type);
  return it == value.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> StringOf(const Json& value) {
  const Json* s = Member(value, "S");
  if (!s || !s->is_string()) return std::nullopt;
  return s->get_ref<const std::string&>();
}

std::optional<std::string> NumberTextOf(const Json& value) {
  const Json* n = Member(value, "N");
  if (!n || !n->is_string()) return std::nullopt;
  return n->get_ref<const std::string&>();
}

std::optional<long long> IntOf(const Json& value) {
  auto text = NumberTextOf(value);
  if (!text) return std::nullopt;
  long long out = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, out);
  // The whole text must be one integer that fits: "12" gives 12, while "12.0", "12x", an empty
  // text and an overflowing number give nothing.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return out;
}

std::optional<double> DoubleOf(const Json& value) {
  auto text = NumberTextOf(value);
  if (!text) return std::nullopt;
  double out = 0;
  const char* begin = text->data();
  const char* end = text->data() + text->size();
  // from_chars does not accept a leading plus sign, so it is skipped: "+1.5" reads as 1.5.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, out);
  // from_chars also accepts "inf" and "nan"; the finiteness test turns these away.
  if (ec != std::errc() || ptr != end || !std::isfinite(out)) return std::nullopt;
  return out;
}

std::optional<bool> BoolOf(const Json& value) {
  const Json* b = Member(value, "BOOL");
  if (!b || !b->is_boolean()) return std::nullopt;
  return b->get<bool>();
}

bool IsNull(const Json& value) {
  const Json* n = Member(value, "NULL");
  // The tag alone is not enough: {"NULL": false} does not count as null.
  return n && n->is_boolean() && n->get<bool>();
}

const Json* MapOf(const Json& value) {
  const Json* m = Member(value, "M");
  // The result is the object under the tag, not the wrapper, so its members can be passed on to
  // Get by name.
  return m && m->is_object() ? m : nullptr;
}

const Json* ListOf(const Json& value) {
  const Json* l = Member(value, "L");
  return l && l->is_array() ? l : nullptr;
}

std::optional<std::vector<std::string>> StringSetOf(const Json& value) {
  const Json* ss = Member(value, "SS");
  if (!ss || !ss->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& s : *ss) {
    // One element that is not a string voids the whole set, so callers never get a partial one.
    if (!s.is_string()) return std::nullopt;
    out.push_back(s.get<std::string>());
  }
  return out;
}

ValueText JsonItem::Find(std::string_view name) const {
  const Json* value = Get(*item_, name);
  if (value == nullptr) return {};
  ValueText text;
  // An attribute of another type, such as BOOL, is still present; its s and n are just left as
  // they were initialised.
  text.present = true;
  if (const Json* s = Member(*value, "S"); s && s->is_string()) text.s = s->get_ref<const std::string&>();
  if (const Json* n = Member(*value, "N"); n && n->is_string()) text.n = n->get_ref<const std::string&>();
  return text;
}

// Looks up an attribute by name in an item, while Member looks up a type tag inside one attribute
// value.
const Json* Get(const Json& item, std::string_view name) {
  if (!item.is_object()) return nullptr;
  auto it = item.find(name);
  return it == item.end() ? nullptr : &*it;
}

// A missing attribute and one of another type both give nullopt here; a caller that must tell them
// apart can use Get.
std::optional<std::string> GetS(const Json& item, std::string_view name) {
  const Json* v = Get(item, name);
  return v ? StringOf(*v) : std::nullopt;
}
std::optional<std::string> GetNText(const Json& item, std::string_view name) {
  const Json* v = Get(item, name);
  return v ? NumberTextOf(*v) : std::nullopt;
}
std::optional<long long> GetInt(const Json& item, std::string_view name) {
  const Json* v = Get(item, name);
  return v ? IntOf(*v) : std::nullopt;
}
std::optional<double> GetDouble(const Json& item, std::string_view name) {
  const Json* v = Get(item, name);
  return v ? DoubleOf(*v) : std::nullopt;
}
std::optional<bool> GetBool(const Json& item, std::string_view name) {
  const Json* v = Get(item, name);
  return v ? BoolOf(*v) : std::nullopt;
}
// The pointer leads into the item itself, so the item must outlive its use.
const Json* GetM(const Json& item, std::string_view name) {
  const Json* v = Get(item, name);
  return v ? MapOf(*v) : nullptr;
}
const Json* GetL(const Json& item, std::string_view name) {
  const Json* v = Get(item, name);
  return v ? ListOf(*v) : nullptr;
}
std::optional<std::vector<std::string>> GetSS(const Json& item, std::string_view name) {
  const Json* v = Get(item, name);
  return v ? StringSetOf(*v) : std::nullopt;
}

}  // namespace tolvia::cloud::attr
