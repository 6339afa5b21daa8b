#include "internal/base/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvia::base {
namespace {

TEST(Json, CompactEncodingEscapesLikeTheQueueConsumersExpect) {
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

TEST(Json, InvalidUTF8IsReplacedNotFatal) {
  OrderedJson msg;
  msg["a"] = std::string("x\xffy");
  EXPECT_EQ(EncodeCompact(msg), "{\"a\":\"x\xEF\xBF\xBDy\"}");
}

TEST(Json, ParseAndSafeAccessors) {
  auto j = ParseJson(R"({"token":"t","n":3,"b":true,"x":null})");
  ASSERT_TRUE(j);
  EXPECT_EQ(JsonString(*j, "token"), "t");
  EXPECT_EQ(JsonString(*j, "n", "d"), "d");
  EXPECT_EQ(JsonInt(*j, "n"), 3);
  EXPECT_TRUE(JsonBool(*j, "b"));
  EXPECT_FALSE(ParseJson("{bad"));
}

TEST(Json, NestingDepthIsCountedWithoutParsing) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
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
