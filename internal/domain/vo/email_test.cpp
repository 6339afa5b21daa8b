/*
 * Checks NewEmail from three sides: a table of chosen inputs, the length limit with its place
 * ahead of the pattern check, and a seeded random comparison against std::regex. Refusals are
 * compared by their error text, so a change in the wording of a message fails here too. The last
 * test covers the empty Email, which can only be told apart from a real address by its value.
 */
#include "internal/domain/vo/email.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace tolvia::domain::vo {
namespace {

TEST(NewEmailTest, Cases) {
  struct Case {
    // An empty want_error marks a row that must be accepted, and only then is want_value looked
    // at.
    std::string in, want_value, want_error;
  };
  // U+00A0 and U+2003 in the rows mean that trimming has to know Unicode white space, not just
  // ASCII. In "x@..com" the last dot is at index 1 of the domain and "." stands before it, so it
  // passes; in "x@.com" the last dot is at index 0 and nothing does.
  const std::vector<Case> cases = {
      {"  Ana.Perez@Example.COM \t", "ana.perez@example.com", ""},
      {"\u00a0ana@x.com\u2003\n", "ana@x.com", ""},
      {"a+b_c%d-e@sub-1.dominio.pa", "a+b_c%d-e@sub-1.dominio.pa", ""},
      {"x@1.2.3.com", "x@1.2.3.com", ""},
      {"x@..com", "x@..com", ""},  // the domain class holds ".", as the pattern allows
      {"x@.com", "", "invalid email format"},
      {"", "", "email cannot be empty"},
      {" \t\n\u00a0", "", "email cannot be empty"},
      {"ana@example.c", "", "invalid email format"},
      {"ana@example", "", "invalid email format"},
      {"josé@example.com", "", "invalid email format"},
      {"ana@exámple.com", "", "invalid email format"},
      {"ana@@example.com", "", "invalid email format"},
      {"@example.com", "", "invalid email format"},
      {"ana@", "", "invalid email format"},
      {"ana@example.c0m", "", "invalid email format"},
      {"ana@example.com.", "", "invalid email format"},
      {"ana example@x.com", "", "invalid email format"},
      {"ana@x.com\nbob@y.com", "", "invalid email format"},
      {"ana@.co", "", "invalid email format"},  // nothing before the last dot
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto e = NewEmail(c.in);
    if (c.want_error.empty()) {
      // ASSERT ends the test on a refusal, because the next lines dereference the result.
      ASSERT_TRUE(e) << e.error().Text();
      EXPECT_EQ(e->Value(), c.want_value);
      EXPECT_EQ(e->String(), c.want_value);
    } else {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().Text(), c.want_error);
    }
  }
}

TEST(NewEmailTest, LengthLimitCountsCodePointsAndComesBeforeThePattern) {
  const std::string domain = "@example.com";  // 12 characters
  // 242 letters and the 12 of the domain make exactly 254, which passes because only a larger
  // count is refused.
  const std::string ok = std::string(254 - domain.size(), 'a') + domain;
  ASSERT_EQ(ok.size(), 254u);
  auto accepted = NewEmail(ok);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->Value(), ok);

  // One more letter makes 255, the first length refused.
  auto too_long = NewEmail("a" + ok);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().Text(), "email exceeds maximum length of 254 characters");

  // Over-long and malformed: the length error wins.
  auto both = NewEmail(std::string(300, '!'));
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().Text(), "email exceeds maximum length of 254 characters");

  // 200 two-byte letters are 400 bytes but 200 characters: the pattern decides.
  std::string accented;
  // With "@x.com" this is 206 code points in 406 bytes, so a count of bytes would wrongly give the
  // length error.
  for (int i = 0; i < 200; ++i) accented += "é";
  auto wide = NewEmail(accented + "@x.com");
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().Text(), "invalid email format");

  // Surrounding spaces do not count.
  EXPECT_TRUE(NewEmail("   " + ok + "   "));
}

// The hand-written matcher agrees with the address pattern on many generated
// texts drawn from the characters that matter to it.
TEST(NewEmailTest, MatcherAgreesWithThePattern) {
  const std::regex pattern("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$");
  // Among these 13 characters '@' stands twice and '.' three times, which makes address-like texts
  // more frequent; '#' is in neither class, so a text holding it must be refused.
  const std::string alphabet = "aZ9._%+-@@..#";
  // The fixed seed repeats the same texts on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 rng(20240305);
  std::uniform_int_distribution<int> len_dist(1, 10);
  std::uniform_int_distribution<std::size_t> ch(0, alphabet.size() - 1);
  int matched = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    const int len = len_dist(rng);
    for (int k = 0; k < len; ++k) s.push_back(alphabet[ch(rng)]);
    const bool want = std::regex_match(s, pattern);
    matched += want;
    auto e = NewEmail(s);
    ASSERT_EQ(static_cast<bool>(e), want) << s;
    if (!want) {
      ASSERT_EQ(e.error().Text(), "invalid email format") << s;
    }
  }
  // Without a single match the loop would have compared refusals only.
  EXPECT_GT(matched, 0);
}

TEST(EmailTest, ZeroValue) {
  Email zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Value(), "");
  auto e = NewEmail("a@b.cd");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->IsZero());
  EXPECT_FALSE(*e == zero);
}

}  // namespace
}  // namespace tolvia::domain::vo
