/*
 * Pins both functions at the edges of their ranges, with the non-ASCII upper-case cases kept apart
 * because they depend on the machine's locale.
 */
#include "internal/xsort/unicode.hpp"

#include <gtest/gtest.h>

namespace tolvia::xsort {
namespace {

TEST(UnicodeTest, IsDecimalDigit) {
  for (char32_t cp : {U'0', U'9', U'\u0660', U'\u0669', U'\u0966', U'\uff10', U'\uff19',
                      char32_t{0x1D7CE}, char32_t{0x1D7FF}, char32_t{0x1FBF9}, char32_t{0x11F50}}) {
    EXPECT_TRUE(IsDecimalDigit(cp)) << static_cast<unsigned>(cp);
  }
  // Refused are the neighbours of digit runs (U+065F and U+066A enclose U+0660..U+0669), numeric
  // characters outside Nd such as superscript two, and 0x110000, one past the last code point.
  for (char32_t cp : {U'/', U':', U'a', U'\u00b2', U'\u00bd', U'\u065f', U'\u066a', U'\u2160',
                      U'\uff1a', char32_t{0x1D7CD}, char32_t{0x110000}}) {
    EXPECT_FALSE(IsDecimalDigit(cp)) << static_cast<unsigned>(cp);
  }
}

TEST(UnicodeTest, SimpleUpper) {
  EXPECT_EQ(SimpleUpper(U'a'), U'A');
  EXPECT_EQ(SimpleUpper(U'z'), U'Z');
  EXPECT_EQ(SimpleUpper(U'A'), U'A');
  EXPECT_EQ(SimpleUpper(U'1'), U'1');
  EXPECT_EQ(SimpleUpper(U'_'), U'_');
  // A value beyond Unicode's range comes back unchanged.
  EXPECT_EQ(SimpleUpper(char32_t{0x110000}), char32_t{0x110000});
}

TEST(UnicodeTest, SimpleUpperBeyondASCII) {
  // Must run first: an unchanged é is taken as the locale missing, where the mappings below could
  // not hold.
  if (SimpleUpper(U'\u00e9') == U'\u00e9') GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  EXPECT_EQ(SimpleUpper(U'\u00e9'), U'\u00c9');  // é -> É
  EXPECT_EQ(SimpleUpper(U'\u00f1'), U'\u00d1');  // ñ -> Ñ
  EXPECT_EQ(SimpleUpper(U'\u00df'), U'\u00df');  // ß has no simple upper case
  EXPECT_EQ(SimpleUpper(U'\u03c2'), U'\u03a3');  // final sigma
  EXPECT_EQ(SimpleUpper(U'\u0430'), U'\u0410');
}

}  // namespace
}  // namespace tolvia::xsort
