/*
 * Runs NewPhoneNumber over ASCII and other-script input and checks the stored digits, the display
 * form and the refusal texts. The second table repeats the limits with digits of two or three
 * bytes, where a count of bytes would give a different answer. The last test covers the empty
 * value, which stays empty when displayed.
 */
#include "internal/domain/vo/phonenumber.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/base/text.hpp"

namespace tolvia::domain::vo {
namespace {

TEST(NewPhoneNumberTest, Cases) {
  struct Case {
    // Rows with an empty want_error must succeed; the raw and display columns are compared only
    // for those.
    std::string in, want_raw, want_display, want_error;
  };
  // The accepted rows reach both bounds, 7 digits in "555-1234" and 15 in the longest, and the
  // refused ones sit just outside with 6 and 16. Text without digits, such as "+ - ( )", is not
  // empty after trimming, so it gets the message about too few digits.
  const std::vector<Case> cases = {
      {"+507 6123-4567", "50761234567", "50 761 234 567", ""},
      {"555-1234", "5551234", "5 551 234", ""},
      {"(65) 551.234", "65551234", "65 551 234", ""},
      {"123456789012", "123456789012", "123 456 789 012", ""},
      {"123456789012345", "123456789012345", "123 456 789 012 345", ""},
      {"\u00a0 6123 4567 \t", "61234567", "61 234 567", ""},
      {"tel: 6123-4567 ext", "61234567", "61 234 567", ""},
      {"123-456", "", "", "phone number must have at least 7 digits"},
      {"1-2-3-4-5-6-7-8-9-0-1-2-3-4-5-6", "", "", "phone number must have at most 15 digits"},
      {"   ", "", "", "phone number cannot be empty"},
      {"", "", "", "phone number cannot be empty"},
      {"abcdefg", "", "", "phone number must have at least 7 digits"},
      {"+ - ( )", "", "", "phone number must have at least 7 digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto p = NewPhoneNumber(c.in);
    if (c.want_error.empty()) {
      // A refusal ends the test here, before p is dereferenced.
      ASSERT_TRUE(p) << p.error().Text();
      EXPECT_EQ(p->Raw(), c.want_raw);
      EXPECT_EQ(p->Value(), c.want_raw);
      EXPECT_EQ(p->String(), c.want_display);
    } else {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().Text(), c.want_error);
    }
  }
}

// Digits of other scripts are kept and counted one each (not by their bytes), and
// the display form groups whole characters, so it stays valid UTF-8.
TEST(NewPhoneNumberTest, UnicodeDigitsCountAsCharacters) {
  struct Case {
    std::string in, want_display, want_error;
  };
  // The mixed row has 10 digits, and 10 % 3 = 1 leaves the first alone; the groups after it may
  // join digits of different scripts.
  const std::vector<Case> cases = {
      // Eight Arabic-Indic digits: 16 bytes, 8 digits.
      {"\u0666\u0661\u0662\u0663-\u0664\u0665\u0666\u0667",
       "\u0666\u0661 \u0662\u0663\u0664 \u0665\u0666\u0667", ""},
      // Seven fullwidth digits: 21 bytes, 7 digits.
      {"\uff15\uff15\uff15\uff11\uff12\uff13\uff14", "\uff15 \uff15\uff15\uff11 \uff12\uff13\uff14",
       ""},
      // Mixed scripts.
      {"+507 \u0966\u0967\u0968 4567", "5 07\u0966 \u0967\u0968""4 567", ""},
      // Four Devanagari digits are 12 bytes but still too few digits.
      {"\u0966\u0967\u0968\u0969", "", "phone number must have at least 7 digits"},
      // Sixteen Arabic-Indic digits.
      {"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660\u0661\u0662\u0663"
           "\u0664\u0665",
       "", "phone number must have at most 15 digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto p = NewPhoneNumber(c.in);
    if (c.want_error.empty()) {
      ASSERT_TRUE(p) << p.error().Text();
      EXPECT_EQ(p->String(), c.want_display);
      // A group cut inside a multi-byte digit would fail this check.
      EXPECT_TRUE(base::ValidUTF8(p->String()));
    } else {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().Text(), c.want_error);
    }
  }
}

TEST(PhoneNumberTest, ZeroValue) {
  PhoneNumber zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Raw(), "");
  // No digits is under the five that grouping needs, so the empty text comes back as it is.
  EXPECT_EQ(zero.String(), "");
}

}  // namespace
}  // namespace tolvia::domain::vo
