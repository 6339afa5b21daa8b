/*
 * Checks the attribute builders against exact JSON text and the readers against one item built
 * with them. The first test compares compact dumps with literals, so a change in number formatting
 * or member layout shows as a text difference. The second reads attributes back by name, also
 * under a wrong type, a missing name and an unparsable number, and then passes values that are no
 * item at all.
 */
#include "internal/cloud/attr.hpp"

#include <gtest/gtest.h>

namespace tolvia::cloud {
namespace {

using base::Json;

TEST(Attr, BuildersWriteTheWireForm) {
  struct Case {
    const char* name;
    Json built;
    const char* wire;
  };
  // The negative int64 is -(2^53 + 1), which a double cannot hold exactly, so that row fails if
  // integers go through floating point on their way to text.
  std::vector<Case> cases = {
      {"S", attr::S("TENANT#1"), R"({"S":"TENANT#1"})"},
      {"N int", attr::N(12), R"({"N":"12"})"},
      {"N negative int64", attr::N(-9007199254740993LL), R"({"N":"-9007199254740993"})"},
      {"N double", attr::N(12.5), R"({"N":"12.5"})"},
      {"N double shortest", attr::N(0.1), R"({"N":"0.1"})"},
      {"N text kept", attr::NText("1250.00"), R"({"N":"1250.00"})"},
      {"BOOL", attr::Bool(false), R"({"BOOL":false})"},
      {"NULL", attr::Null(), R"({"NULL":true})"},
      {"M", attr::M({{"a", attr::S("x")}}), R"({"M":{"a":{"S":"x"}}})"},
      {"empty M", attr::M(Json::object()), R"({"M":{}})"},
      {"L", attr::L({attr::S("a"), attr::N(1)}), R"({"L":[{"S":"a"},{"N":"1"}]})"},
      {"empty L", attr::L({}), R"({"L":[]})"},
      {"SS", attr::SS({"a", "b"}), R"({"SS":["a","b"]})"},
      {"Key", attr::Key("P", "S"), R"({"PK":{"S":"P"},"SK":{"S":"S"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built.dump(), c.wire);
  }
}

TEST(Attr, ReadersAnswerOnlyTheirOwnType) {
  // "12abc" starts with digits, so a reader that stopped at the first bad character would answer
  // 12 instead of nullopt.
  Json item = {{"PK", attr::S("p")},          {"Amount", attr::N(1250)}, {"Rate", attr::NText("12.5")},
               {"Paid", attr::Bool(true)},    {"Gone", attr::Null()},    {"Meta", attr::M({{"k", attr::S("v")}})},
               {"Tags", attr::L({attr::S("a")})}, {"Set", attr::SS({"x"})}, {"Bad", attr::NText("12abc")}};

  EXPECT_EQ(attr::GetS(item, "PK"), "p");
  EXPECT_EQ(attr::GetS(item, "Amount"), std::nullopt);
  EXPECT_EQ(attr::GetS(item, "Missing"), std::nullopt);
  EXPECT_EQ(attr::GetNText(item, "Rate"), "12.5");
  EXPECT_EQ(attr::GetInt(item, "Amount"), 1250);
  EXPECT_EQ(attr::GetInt(item, "Rate"), std::nullopt);  // not an integer
  EXPECT_EQ(attr::GetInt(item, "Bad"), std::nullopt);
  EXPECT_EQ(attr::GetDouble(item, "Rate"), 12.5);
  EXPECT_EQ(attr::GetDouble(item, "Amount"), 1250.0);
  EXPECT_EQ(attr::GetDouble(item, "Bad"), std::nullopt);
  EXPECT_EQ(attr::GetBool(item, "Paid"), true);
  EXPECT_EQ(attr::GetBool(item, "PK"), std::nullopt);
  EXPECT_TRUE(attr::IsNull(*attr::Get(item, "Gone")));
  EXPECT_FALSE(attr::IsNull(*attr::Get(item, "Paid")));
  ASSERT_NE(attr::GetM(item, "Meta"), nullptr);
  EXPECT_EQ(attr::GetS(*attr::GetM(item, "Meta"), "k"), "v");
  EXPECT_EQ(attr::GetM(item, "Tags"), nullptr);
  ASSERT_NE(attr::GetL(item, "Tags"), nullptr);
  EXPECT_EQ(attr::StringOf(attr::GetL(item, "Tags")->at(0)), "a");
  EXPECT_EQ(attr::GetSS(item, "Set"), std::vector<std::string>{"x"});
  EXPECT_EQ(attr::GetSS(item, "Tags"), std::nullopt);

  // Not an item at all.
  EXPECT_EQ(attr::GetS(Json::array(), "PK"), std::nullopt);
  EXPECT_EQ(attr::Get(Json("text"), "PK"), nullptr);
  // The member name is right but its value is a number, so a reader has to check the value's type
  // as well as the key.
  EXPECT_EQ(attr::StringOf(Json{{"S", 12}}), std::nullopt);
}

}  // namespace
}  // namespace tolvia::cloud
