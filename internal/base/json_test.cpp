/*
 * Pins down the JSON helpers: the escaping done after a dump, the parser's agreement with nlohmann
 * on values and error messages, the fallbacks of the accessors, and the depth count. The parsing
 * tests run tables of texts through ParseJson and compare each outcome with a direct call to
 * nlohmann, so they hold whichever parser did the reading.
 */
#include "internal/base/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvia::base {
namespace {

TEST(Json, CompactEncodingEscapesLikeTheQueueConsumersExpect) {
  // Members keep their insertion order in OrderedJson, so type comes first in the expected text;
  // Json would sort the keys.
  OrderedJson msg;
  msg["type"] = "receipt";
  msg["recipient"] = "ana@example.com";
  msg["subject"] = "Recibo <b> & \"más\"";
  msg["message"] = std::string("line\u2028sep\u2029end");
  EXPECT_EQ(EncodeCompact(msg),
            "{\"type\":\"receipt\",\"recipient\":\"ana@example.com\","
            "\"subject\":\"Recibo \\u003cb\\u003e \\u0026 \\\"más\\\"\","
            "\"message\":\"line\\u2028sep\\u2029end\"}");
}

TEST(Json, CompactEncodingEscapesOnlyWhatItMust) {
  // The cut-off sequence in the last case is already U+FFFD after the dump, so the escaping pass
  // never meets a lone \xE2.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text", "\"plain text\""},
      {"precio \xE2\x82\xAC 5", "\"precio \xE2\x82\xAC 5\""},  // U+20AC shares the first byte of U+2028
      {"a<b>c&d", "\"a\\u003cb\\u003ec\\u0026d\""},
      {"\xE2\x80\xA8<", "\"\\u2028\\u003c\""},
      {"end\xE2", "\"end\xEF\xBF\xBD\""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(EncodeCompact(Json(text)), encoded) << text;
}

TEST(Json, InvalidUTF8IsReplacedNotFatal) {
  OrderedJson msg;
  msg["a"] = std::string("x\xffy");
  EXPECT_EQ(EncodeCompact(msg), "{\"a\":\"x\xEF\xBF\xBDy\"}");
}

TEST(Json, ParseAndSafeAccessors) {
  auto j = ParseJson(R"({"token":"t","n":3,"b":true,"x":null})");
  ASSERT_TRUE(j);
  EXPECT_EQ(JsonString(*j, "token"), "t");
  // A member of the wrong type counts as missing: n is a number, so the text accessor answers its
  // fallback.
  EXPECT_EQ(JsonString(*j, "n", "d"), "d");
  EXPECT_EQ(JsonInt(*j, "n"), 3);
  EXPECT_TRUE(JsonBool(*j, "b"));
  EXPECT_FALSE(ParseJson("{bad"));
}

// The same value with the same number kinds all the way down (nlohmann's ==
// takes an unsigned 5 and a signed 5 for equal).
bool SameValue(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // With equal sizes, finding each key of one object in the other is enough; no extra key can
    // hide in the second.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !SameValue(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!SameValue(a[i], b[i])) return false;
    }
    return true;
  }
  // Scalars are compared as printed, which tells -0.0 from 0.0 where == takes them for equal.
  return a.dump() == b.dump();
}

TEST(Json, ParseReadsEveryTextAsNlohmannDoes) {
  // 3000 items make a text far beyond kSharedParserBytes, so this one is read with a parser from
  // the pool instead of the thread's own.
  std::string big = "{\"Items\":[";
  for (int i = 0; i < 3000; ++i) {
    if (i) big += ",";
    big += "{\"PK\":{\"S\":\"TENANT#t#HOUSE#" + std::to_string(i) + "\"},\"monthlyFee\":{\"N\":\"7500\"},"
           "\"ownerName\":{\"S\":\"Nú\\u00f1ez \\\"la\\\" <b>\"}}";
  }
  big += "],\"Count\":3000,\"ScannedCount\":3000}";
  // Deeper than simdjson's default limit of 1024 levels, so the fast parser refuses it and the
  // value comes from nlohmann.
  const std::string deep = std::string(3000, '[') + std::string(3000, ']');
  // The long integers sit on the edges of the 64-bit ranges: 18446744073709551615 still fits an
  // unsigned number, while one more does not and is read as a double.
  const std::vector<std::string> texts = {
      "5", "-5", "0", "-0.0", "0.0", "1.5", "-1.5e-3", "1E2", "9223372036854775807", "9223372036854775808",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
      "true", "null", "\"\"", "\"a\\u00e9\\n\\t\\\"\\\\\\/\"", "\"\\ud83d\\ude00\"", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
      "{\"a\":1,\"a\":2}", "{\"b\":[1,{\"c\":null}],\"a\":{}}", "[]", " \n[1, 2]\t", "\xEF\xBB\xBF{\"bom\":1}",
      big, deep};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    auto ours = ParseJson(text);
    ASSERT_TRUE(ours) << ours.error().Text();
    EXPECT_TRUE(SameValue(*ours, Json::parse(text))) << ours->dump().substr(0, 200);
  }
  // The one difference: an integer written "-0" is the number zero of the other kind.
  auto zero = ParseJson("[-0]");
  // Convert makes zero unsigned while nlohmann keeps it signed, so SameValue would fail on the
  // type; the printed text and the number are checked instead.
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->dump(), "[0]");
  EXPECT_EQ((*zero)[0].get<long long>(), 0);
}

TEST(Json, ParseRefusesWhatNlohmannRefusesWithItsMessage) {
  // 1e400 is well-formed JSON but overflows a double, so it is refused for its range and not its
  // syntax.
  const std::vector<std::string> texts = {
      "", "{bad", "[1,]", "{\"a\":1}x", "\"\\ud800\"", "\"\\udc00x\"", "\"x\xffy\"", "\"tab\there\"", "01",
      "[1 2]", "nul", "1e400", std::string(100, '[')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto ours = ParseJson(text);
    ASSERT_FALSE(ours);
    // Stays empty if nlohmann accepts the text, and the comparison of messages then fails.
    std::string theirs;
    try {
      (void)Json::parse(text);
    } catch (const std::exception& e) {
      theirs = e.what();
    }
    EXPECT_EQ(ours.error().Text(), theirs);
  }
}

TEST(Json, NestingDepthIsCountedWithoutParsing) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  // In the third case the count goes {, [, {, [ to reach 4; the later {} opens at depth 2 and
  // leaves the maximum alone.
  const std::vector<Case> cases = {
      {"3", 0},
      {"[]", 1},
      {R"({"a":[{"b":[]}],"c":{}})", 4},
      {R"(["[[[[", "\"[[[", {"k]]]": "}}"}])", 2},  // brackets inside texts do not count
      {"]]]][[", 2},                                  // stray closers never go below zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonNestingDepth(c.text, 1000), c.depth);
  }
  // The count stops once the limit is passed, so a huge text costs no more.
  EXPECT_EQ(JsonNestingDepth(std::string(1000000, '['), 256), 257u);
}

}  // namespace
}  // namespace tolvia::base
