/*
 * Checks that a request gives the expected value, text and parse error whichever constructor made
 * it, and that a handler written for text fits the Handler type.
 */
#include "internal/base/handler.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tolvia::base {
namespace {

TEST(RequestTest, HoldsOneParsedValueWhateverItWasMadeFrom) {
  struct Case {
    const char* name;
    Request request;
    nlohmann::json value;
    std::string text;
    bool parse_failed;
  };
  // Dumping a value sorts its keys, so token then amountCents comes back with amountCents first; a
  // text keeps even its inner spaces.
  const std::vector<Case> cases = {
      {"no argument", Request(), nullptr, "null", false},
      {"a value", Request(nlohmann::json{{"token", "t"}, {"amountCents", 100}}),
       nlohmann::json{{"token", "t"}, {"amountCents", 100}}, R"({"amountCents":100,"token":"t"})", false},
      {"a text keeps its own spelling", Request(std::string(R"({ "token" : "t" })")), nlohmann::json{{"token", "t"}},
       R"({ "token" : "t" })", false},
      {"a literal", Request("[1,2]"), nlohmann::json::array({1, 2}), "[1,2]", false},
      {"not JSON", Request("{nope"), nullptr, "{nope", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request.Value(), c.value);
    EXPECT_EQ(c.request.Text(), c.text);
    EXPECT_EQ(static_cast<bool>(c.request.ParseError()), c.parse_failed);
  }
}

// A handler written for the text still runs behind the parsed request.
TEST(RequestTest, HandlersOfTheTextStillRun) {
  // The call reaches this lambda through Request's conversion to a string, and the returned text
  // becomes a JSON string holding {"a":1}, not an object.
  Handler handler = [](const Context&, const std::string& text) -> Result<nlohmann::json> { return text; };
  auto answer = handler(Background(), Request(nlohmann::json{{"a", 1}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, R"({"a":1})");
}

}  // namespace
}  // namespace tolvia::base
