#pragma once
// JSON helpers. EncodeCompact writes compact JSON whose escaping matches what
// the queue's consumers expect: '<', '>', '&' as \u003c, \u003e, \u0026,
// U+2028/U+2029 escaped, invalid UTF-8 replaced by U+FFFD. Key order is the
// object's own (use nlohmann::ordered_json where order is part of a format).

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::base {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

std::string EncodeCompact(const OrderedJson& value);
std::string EncodeCompact(const Json& value);

// Parses JSON text; a syntax error becomes an Error with the parser's message.
Result<Json> ParseJson(std::string_view text);
Result<OrderedJson> ParseOrderedJson(std::string_view text);

// True when the text holds an escaped UTF-16 surrogate (a backslash, "u", then
// D800 to DFFF). The fast parser and the reference one may judge a lone one
// differently, so ParseJson leaves such a text to the reference parser; a
// reader of its own parse does the same.
bool HasSurrogateEscape(std::string_view text);

// The deepest nesting of arrays and objects in JSON text, found by one pass over
// the bytes (no recursion, no parse), stopping as soon as `limit` is exceeded:
// lets a caller refuse text nested deeper than it will ever copy or print.
std::size_t JsonNestingDepth(std::string_view text, std::size_t limit);

// Small accessors that never throw: the member's text/number/bool, or the fallback.
std::string JsonString(const Json& obj, std::string_view key, std::string_view fallback = "");
long long JsonInt(const Json& obj, std::string_view key, long long fallback = 0);
bool JsonBool(const Json& obj, std::string_view key, bool fallback = false);

}  // namespace tolvia::base
