#include "internal/base/json.hpp"

#include <simdjson.h>

#include "internal/base/json_parsers.hpp"

#include <cmath>
#include <cstdint>
#include <optional>


namespace tolvia::base {

namespace {
// nlohmann writes non-ASCII as raw UTF-8; these characters appear only inside
// strings once dumped, so escaping them afterwards is safe. Text without any of
// them (the usual case) is handed back as it is.
bool NeedsEscape(char c) { return c == '<' || c == '>' || c == '&' || c == '\xE2'; }

std::string HtmlSafe(std::string dumped) {
  std::size_t i = 0;
  while (i < dumped.size() && !NeedsEscape(dumped[i])) ++i;
  if (i == dumped.size()) return dumped;
  std::string out;
  out.reserve(dumped.size() + 16);
  out.append(dumped, 0, i);
  for (; i < dumped.size(); ++i) {
    char c = dumped[i];
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      case '\xE2':
        if (i + 2 < dumped.size() && dumped[i + 1] == '\x80' && (dumped[i + 2] == '\xA8' || dumped[i + 2] == '\xA9')) {
          out += dumped[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
          break;
        }
        out += c;
        break;
      default: {
        // Copy the run up to the next character that may need escaping at once.
        std::size_t end = i + 1;
        while (end < dumped.size() && !NeedsEscape(dumped[end])) ++end;
        out.append(dumped, i, end - i);
        i = end - 1;
      }
    }
  }
  return out;
}
}  // namespace

std::string EncodeCompact(const OrderedJson& value) {
  return HtmlSafe(value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

std::string EncodeCompact(const Json& value) {
  return HtmlSafe(value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

namespace {

// Texts from this size on are parsed with one of the kept parsers (released
// when too large to keep); smaller ones reuse the thread's parser. A parser
// keeps buffers of about fourteen times the largest text it has read, and
// every request thread of the server keeps its own, so the thread's parser is
// for small texts only (about 60 KiB a thread).
constexpr std::size_t kSharedParserBytes = 4 * 1024;


// The fast parser's document as nlohmann JSON, with the reference parser's
// types: a non-negative integer is unsigned, a negative one signed (an integer
// written "-0" is the unsigned zero here, the signed one there: the same
// number). False for a value the two may read differently: a negative zero
// written as a fraction.
bool Convert(simdjson::dom::element element, Json& out) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: {
      out = Json::array();
      auto& values = out.get_ref<Json::array_t&>();
      simdjson::dom::array array;
      if (element.get_array().get(array) != simdjson::SUCCESS) return false;
      values.reserve(array.size());
      for (simdjson::dom::element child : array) {
        values.emplace_back();
        if (!Convert(child, values.back())) return false;
      }
      return true;
    }
    case element_type::OBJECT: {
      out = Json::object();
      auto& members = out.get_ref<Json::object_t&>();
      simdjson::dom::object object;
      if (element.get_object().get(object) != simdjson::SUCCESS) return false;
      for (simdjson::dom::key_value_pair member : object) {
        // Each value is read into its place; the last of a repeated key wins.
        auto place = members.try_emplace(std::string(member.key)).first;
        if (!Convert(member.value, place->second)) return false;
      }
      return true;
    }
    case element_type::STRING: {
      std::string_view text;
      if (element.get_string().get(text) != simdjson::SUCCESS) return false;
      out = std::string(text);
      return true;
    }
    case element_type::INT64: {
      const std::int64_t n = element.get_int64().value_unsafe();
      if (n >= 0) {
        out = static_cast<std::uint64_t>(n);
      } else {
        out = n;
      }
      return true;
    }
    case element_type::UINT64:
      out = element.get_uint64().value_unsafe();
      return true;
    case element_type::DOUBLE: {
      const double d = element.get_double().value_unsafe();
      if (d == 0 && std::signbit(d)) return false;
      out = d;
      return true;
    }
    case element_type::BOOL:
      out = element.get_bool().value_unsafe();
      return true;
    case element_type::NULL_VALUE:
      out = nullptr;
      return true;
  }
  return false;
}

std::optional<Json> FastParse(std::string_view text) {
  if (HasSurrogateEscape(text)) return std::nullopt;
  thread_local simdjson::dom::parser shared;
  std::unique_ptr<simdjson::dom::parser> kept;
  if (text.size() >= kSharedParserBytes) kept = JsonParsers().Take();
  simdjson::dom::parser& parser = kept ? *kept : shared;
  simdjson::dom::element root;
  std::optional<Json> out;
  if (parser.parse(text.data(), text.size(), true).get(root) == simdjson::SUCCESS) {
    out.emplace();
    if (!Convert(root, *out)) out.reset();
  }
  JsonParsers().Give(std::move(kept));
  return out;
}

}  // namespace

bool HasSurrogateEscape(std::string_view text) {
  for (std::size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 2)) {
    if (at + 2 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D')) return true;
  }
  return false;
}

// The fast parser reads what it can; whatever it refuses or might read
// differently goes to nlohmann's parser, whose value or error message stands.
Result<Json> ParseJson(std::string_view text) {
  try {
    if (auto fast = FastParse(text)) return std::move(*fast);
  } catch (const std::exception&) {
    // memory or a parser fault: the reference parser decides
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

std::size_t JsonNestingDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

Result<OrderedJson> ParseOrderedJson(std::string_view text) {
  try {
    return OrderedJson::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

std::string JsonString(const Json& obj, std::string_view key, std::string_view fallback) {
  if (!obj.is_object()) return std::string(fallback);
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

long long JsonInt(const Json& obj, std::string_view key, long long fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return fallback;
  return it->get<long long>();
}

bool JsonBool(const Json& obj, std::string_view key, bool fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

}  // namespace tolvia::base
