/*
 * Checks the text helpers against literal expected values: quoting, trimming, case mapping,
 * splitting and joining, UTF-8 checks and repair, and both Base64 alphabets. Each test stands
 * alone and calls the helpers directly, so a failure points at one behaviour.
 */
#include "internal/base/text.hpp"

#include <gtest/gtest.h>

namespace tolvia::base {
namespace {

TEST(Text, QuoteMatchesGoFormatting) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Fecha", "\"Fecha\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc", "\"a\\nb\\tc\""},
      {"Importación", "\"Importación\""},
      {std::string("\x01", 1), "\"\\x01\""},
      {"\xff", "\"\\xff\""},
      {"\u2028", "\"\\u2028\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Quote(c.in), c.out);
  }
}

TEST(Text, TrimCaseSplitJoin) {
  EXPECT_EQ(TrimSpace("  \t a b \n"), "a b");
  EXPECT_EQ(TrimSpace("\u00a0x\u3000"), "x");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(ToLower("Ana@Example.COM"), "ana@example.com");
  // The ñ stays lower case in the expected text, so case mapping changes ASCII letters and leaves
  // multi-byte characters as they are.
  EXPECT_EQ(ToUpper("casa a-12 ñ"), "CASA A-12 ñ");
  EXPECT_EQ(Split("a;b;;c", ";"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(Join({"x", "y", "z"}, "; "), "x; y; z");
  EXPECT_EQ(ReplaceAll("a-b-c", "-", ""), "abc");
  EXPECT_TRUE(EqualFold("FORBIDDEN", "forbidden"));
}

TEST(Text, UTF8ValidationAndRepair) {
  EXPECT_TRUE(ValidUTF8("Contraseña"));
  EXPECT_FALSE(ValidUTF8("bad\xc3"));
  EXPECT_FALSE(ValidUTF8("\xed\xa0\x80"));  // surrogate
  EXPECT_EQ(ToValidUTF8("a\xffz"), "a\xEF\xBF\xBDz");
  // The characters take 1, 2, 3 and 4 bytes, so ten bytes must count as four.
  EXPECT_EQ(RuneCount("añ€😀"), 4u);
}

TEST(Text, Base64RoundTripsAndRejectsGarbage) {
  // Lengths 0 to 3 cover every padding form; the explicit length 3 keeps the leading NUL byte in
  // the string.
  for (std::string s : {std::string(""), std::string("f"), std::string("fo"), std::string("foo"),
                        std::string("\x00\xff\xfe", 3)}) {
    auto enc = Base64Encode(s);
    auto dec = Base64Decode(enc);
    ASSERT_TRUE(dec) << enc;
    EXPECT_EQ(*dec, s);
    auto url = Base64URLDecode(Base64URLEncode(s));
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, s);
  }
  EXPECT_EQ(Base64Encode("hello"), "aGVsbG8=");
  EXPECT_FALSE(Base64Decode("aGVsbG8"));
  EXPECT_FALSE(Base64Decode("aGV*bG8="));
  // '8' encodes 111100 and '9' 111101; the two low bits lie beyond the fifth byte and must be
  // zero.
  EXPECT_FALSE(Base64Decode("aGVsbG9="));  // non-zero padding bits
}

}  // namespace
}  // namespace tolvia::base
