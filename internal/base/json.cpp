#include "internal/base/json.hpp"


namespace tolvia::base {

namespace {
// nlohmann writes non-ASCII as raw UTF-8; these characters appear only inside
// strings once dumped, so escaping them afterwards is safe.
std::string HtmlSafe(const std::string& dumped) {
  std::string out;
  out.reserve(dumped.size() + 16);
  for (std::size_t i = 0; i < dumped.size(); ++i) {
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
      default: out += c;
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

Result<Json> ParseJson(std::string_view text) {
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
