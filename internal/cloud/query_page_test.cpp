/*
 * Checks that QueryPage::Read gives the same items and remaining members as the JSON tree of the
 * same text, whichever of its two parse paths it took. The first test compares Read with ParseJson
 * followed by FromJson over a table of answers. The second compares with values written out by
 * hand, so a mistake shared by both paths still shows. The last covers text that does not parse,
 * and the empty text.
 */
#include "internal/cloud/query_page.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvia::cloud {
namespace {

using base::Json;

// What a reader sees of an attribute, as plain values.
struct Seen {
  bool present;
  std::optional<std::string> s, n;
  // Compares which of s and n is set as well as the text, so an "S" of "12" and an "N" of "12"
  // differ.
  bool operator==(const Seen&) const = default;
};

// Copies the texts out of the item, so a Seen stays valid without the page and compares by
// content.
Seen Look(const attr::ItemFields& item, std::string_view name) {
  attr::ValueText text = item.Find(name);
  Seen seen{text.present, std::nullopt, std::nullopt};
  if (text.s) seen.s = std::string(*text.s);
  if (text.n) seen.n = std::string(*text.n);
  return seen;
}

// "missing" is in none of the answers below and so checks the absent case; the empty name matches
// only the item that has a member named "".
const std::vector<std::string_view> kNames = {"PK", "name", "amount", "odd", "missing", ""};

// Every answer reads item by item, attribute by attribute, exactly as the JSON
// tree of the same answer reads: whichever way the page took it.
TEST(QueryPage, ReadsEveryAnswerAsItsJsonTreeReads) {
  struct Case {
    const char* name;
    const char* body;
  };
  // Some rows pin down a rule: in the repeated names, the second "Items" replaces the first,
  // leaving one item with only a name. In the big numbers, "Other" is below the signed 64-bit
  // range.
  const std::vector<Case> cases = {
      {"items and the rest",
       R"({"Items":[{"PK":{"S":"TENANT#1"},"name":{"S":"Ana"},"amount":{"N":"7550"}},{"PK":{"S":"TENANT#2"}}],)"
       R"("Count":2,"ScannedCount":3,"LastEvaluatedKey":{"PK":{"S":"TENANT#2"},"SK":{"S":"USER#b"}}})"},
      {"attributes of unexpected types",
       R"({"Items":[{"name":{"N":"12"},"amount":{"S":"12"},"odd":"text","PK":{"S":12},"missing2":null},)"
       R"({"name":{"S":"a","N":"1"},"amount":{"BOOL":true},"odd":{"M":{"S":{"S":"x"}}}},"not an item",[],7]})"},
      {"repeated names: the last counts",
       R"({"Items":[{"name":{"S":"first"},"name":{"S":"last"},"amount":{"N":"1","N":"2"},"PK":{"S":"x","S":3}}],)"
       R"("Items":[{"name":{"S":"second page of items"}}]})"},
      {"big numbers", R"({"Items":[{"amount":{"N":"123456789012345678901234567890"}}],)"
                      R"("Count":18446744073709551615,"ScannedCount":1.5e300,"Other":-12345678901234567890})"},
      {"escapes", R"({"Items":[{"name":{"S":"N\u00fa\u00f1ez \"\\\/\b\f\n\r\t\u0000 \u20ac"}}]})"},
      {"a surrogate pair", R"({"Items":[{"name":{"S":"\ud83d\ude00 ok"}}]})"},
      {"an empty name", R"({"Items":[{"":{"S":"blank"}}]})"},
      {"items not an array", R"({"Items":{"PK":{"S":"x"}},"Count":1})"},
      {"no items", R"({"Count":0,"ScannedCount":0})"},
      {"an answer that is not an object", R"([{"PK":{"S":"x"}}])"},
      {"a negative zero", R"({"Items":[{"name":{"S":"z"}}],"ConsumedCapacity":{"CapacityUnits":-0.0}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = base::ParseJson(c.body);
    ASSERT_TRUE(tree) << tree.error().Text();
    // Built from a copy of the tree, since FromJson moves the items out of what it is given.
    const QueryPage expected = QueryPage::FromJson(*tree);
    auto read = QueryPage::Read(c.body);
    ASSERT_TRUE(read) << read.error().Text();
    // Must stop the test on a mismatch: the loop below indexes both pages by the expected count.
    ASSERT_EQ(read->ItemCount(), expected.ItemCount());
    for (std::size_t i = 0; i < expected.ItemCount(); ++i) {
      for (std::string_view name : kNames) {
        SCOPED_TRACE(testing::Message() << "item " << i << " attribute '" << name << "'");
        EXPECT_EQ(Look(read->Item(i), name), Look(expected.Item(i), name));
      }
    }
    EXPECT_EQ(read->Rest(), expected.Rest());
  }
}

TEST(QueryPage, TextsAreUnescapedAndTheRestKeepsTheLastKey) {
  auto page = QueryPage::Read(
      R"({"Items":[{"name":{"S":"N\u00fa\u00f1ez \ud83d\ude00"},"amount":{"N":"-250"}},{"name":{"S":1}}],)"
      R"("Count":2,"LastEvaluatedKey":{"PK":{"S":"p"}}})");
  ASSERT_TRUE(page) << page.error().Text();
  ASSERT_EQ(page->ItemCount(), 2u);
  EXPECT_EQ(Look(page->Item(0), "name"), (Seen{true, "Núñez 😀", std::nullopt}));
  EXPECT_EQ(Look(page->Item(0), "amount"), (Seen{true, std::nullopt, "-250"}));
  // An "S" that holds a number leaves the attribute present but without text, unlike the absent
  // "amount" checked next.
  EXPECT_EQ(Look(page->Item(1), "name"), (Seen{true, std::nullopt, std::nullopt}));
  EXPECT_EQ(Look(page->Item(1), "amount"), (Seen{false, std::nullopt, std::nullopt}));
  EXPECT_EQ(page->Rest(), Json::parse(R"({"Count":2,"LastEvaluatedKey":{"PK":{"S":"p"}}})"));
}

TEST(QueryPage, TextThatIsNotJsonFailsAsTheReferenceParserSays) {
  // In order: a missing closing brace, half a surrogate pair, a byte that is not UTF-8, a number
  // too large for a double, and a cut-off literal.
  for (const char* body : {R"({"Items":[{"name":{"S":"a"}}])", R"({"Items":[{"name":{"S":"\ud800"}}]})",
                           "{\"Items\":[{\"name\":{\"S\":\"\xff\"}}]}", R"({"Items":[],"Count":1e400})", "nul"}) {
    SCOPED_TRACE(body);
    auto reference = base::ParseJson(body);
    ASSERT_FALSE(reference);
    auto read = QueryPage::Read(body);
    ASSERT_FALSE(read);
    // The texts match because Read, when its fast parse fails, parses the whole body again with
    // ParseJson and returns that error.
    EXPECT_EQ(read.error().Text(), reference.error().Text());
  }
  // Empty text is answered before any parsing, so it gives an empty page instead of a parse error.
  auto empty = QueryPage::Read("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->ItemCount(), 0u);
  EXPECT_EQ(empty->Rest(), Json::object());
}

}  // namespace
}  // namespace tolvia::cloud
