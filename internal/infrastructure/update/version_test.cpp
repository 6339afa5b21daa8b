/*
 * Checks parsing and comparison through tables of texts, including the exact error wording. The
 * error texts matter because they quote both the failing piece and the whole version.
 */
#include "internal/infrastructure/update/version.hpp"

#include <gtest/gtest.h>

namespace tolvia::infrastructure::update {
namespace {

TEST(ParseVersion, ReadsUpToThreeNumbers) {
  struct Case {
    const char* text;
    Version want;
  } cases[] = {
      {"v1.2", {1, 2, 0}},       {"1.2.3-beta+5", {1, 2, 3}}, {"1.2.3.4", {1, 2, 3}},
      {"  0.7 \n", {0, 7, 0}},   {"10", {10, 0, 0}},          {"2.0.1+build", {2, 0, 1}},
  };
  for (const auto& c : cases) {
    auto v = ParseVersion(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().Text();
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

// Error texts show the version after trimming and after a leading "v" is dropped, so "v" and the
// empty text give the same message.
TEST(ParseVersion, RefusesMalformedTexts) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"V1.0", "invalid version component \"V1\" in V1.0: invalid syntax"},
      {"1..2", "invalid version component \"\" in 1..2: invalid syntax"},
      {"", "invalid version format: "},
      {"v", "invalid version format: "},
      {"1.x", "invalid version component \"x\" in 1.x: invalid syntax"},
  };
  for (const auto& c : cases) {
    auto v = ParseVersion(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().Text(), c.error);
  }
}

TEST(CompareVersions, FirstDifferenceDecides) {
  EXPECT_EQ(*CompareVersions("0.6.0", "0.6"), 0);
  EXPECT_EQ(*CompareVersions("0.6.0", "0.6.1"), -1);
  // Numbers are compared as numbers: 10 is above 9, although "1.10.0" sorts before "1.9.9" as
  // text.
  EXPECT_EQ(*CompareVersions("1.10.0", "1.9.9"), 1);
  EXPECT_EQ(*CompareVersions("v2", "1.99.99"), 1);
  // The left side parses, so the error reported is that of the right side.
  auto bad = CompareVersions("1.0", "V2");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "invalid version component \"V2\" in V2: invalid syntax");
}

}  // namespace
}  // namespace tolvia::infrastructure::update
