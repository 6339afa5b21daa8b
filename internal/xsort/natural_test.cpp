#include "internal/xsort/natural.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tolvia::xsort {
namespace {

TEST(NaturalLessTest, Examples) {
  struct Case {
    std::string a, b;
    bool a_less, b_less;
  };
  const std::vector<Case> cases = {
      {"2", "10", true, false},
      {"A2", "A10", true, false},
      {"a9", "B1", true, false},  // letters without regard to case
      {"10", "A", true, false},   // digits before letters
      {"x7", "x007", true, false},  // equal numbers, shorter text first
      {"a7", "a007", true, false},
      {"a1", "A1", false, false},  // equivalent
      {"casa5", "CASA5", false, false},
      {"A", "A1", true, false},     // the text used up first sorts first
      {"A1", "A1B", true, false},
      {"B", "a1", false, true},
      {"99999999999999999999", "9223372036854775807", false, true},  // equal values, longer last
      {"9223372036854775806", "99999999999999999999", true, false},
      {"9223372036854775808", "9223372036854775807", false, false},  // both cap at the maximum
      {"", "", false, false},
      {"", "0", true, false},
      {"abc", "abc", false, false},
      {"00a", "0a0a", true, false},
      {"0a0a", "0aa", true, false},
      {"00a", "0aa", true, false},  // the old whole-length rule said otherwise
      {"é1", "É1", false, false},   // Unicode simple upper case
      {"a\u0663", "a0", false, false},  // a run with another script's digit is worth 0
      {"a\u0663", "a1", true, false},
      {"-1", "1", true, false},  // "-" (0x2D) sorts before any digit run
      {"A_", "A1", false, true},  // '_' (0x5F) sorts after a digit run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(NaturalLess(c.a, c.b), c.a_less);
    EXPECT_EQ(NaturalLess(c.b, c.a), c.b_less);
  }
}

TEST(NaturalLessTest, InvalidUTF8NeverFails) {
  const std::string bad1 = "A\xff" "1", bad2 = "A\xfe" "2";
  EXPECT_FALSE(NaturalLess(bad1, bad1));
  // Both invalid bytes read as U+FFFD, so the digit runs decide.
  EXPECT_TRUE(NaturalLess(bad1, bad2));
  EXPECT_FALSE(NaturalLess(bad2, bad1));
}

// House IDs of the kinds that occur (numbers with and without leading zeros,
// letters in either case, mixed runs, overflowing runs, punctuation, digits of
// other scripts), for the ordering laws.
std::vector<std::string> GeneratedHouseIDs() {
  std::vector<std::string> ids = {"",  "0", "00", "000", "1", "01", "007", "7", "10", "010",
                                  "A", "a", "B", "b", "Z", "A1", "a1", "A01", "A2", "A10",
                                  "a10", "A10B", "a10b", "10A", "00a", "0a0a", "0aa", "x7",
                                  "x007", "casa5", "CASA5", "Casa 5", "casa-5", "99999999999999999999",
                                  "9223372036854775807", "9223372036854775808", "1a1", "1A1",
                                  "\u0663", "a\u0663", "\u00e91", "\u00c91", "A_1", "A-1", "a.1"};
  const std::string alphabet = "0019aAbB-";
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> len_dist(1, 5);
  std::uniform_int_distribution<std::size_t> ch(0, alphabet.size() - 1);
  for (int i = 0; i < 160; ++i) {
    std::string s;
    const int len = len_dist(rng);
    for (int k = 0; k < len; ++k) s.push_back(alphabet[ch(rng)]);
    ids.push_back(s);
  }
  return ids;
}

TEST(NaturalLessTest, IsAStrictWeakOrdering) {
  const std::vector<std::string> ids = GeneratedHouseIDs();
  const std::size_t n = ids.size();
  std::vector<std::vector<char>> less(n, std::vector<char>(n));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) less[i][j] = NaturalLess(ids[i], ids[j]);
  }
  auto equiv = [&](std::size_t i, std::size_t j) { return !less[i][j] && !less[j][i]; };
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_FALSE(less[i][i]) << "irreflexivity: " << ids[i];
    for (std::size_t j = 0; j < n; ++j) {
      ASSERT_FALSE(less[i][j] && less[j][i]) << "asymmetry: " << ids[i] << " " << ids[j];
      for (std::size_t k = 0; k < n; ++k) {
        if (less[i][j] && less[j][k]) {
          ASSERT_TRUE(less[i][k])
              << "transitivity: " << ids[i] << " < " << ids[j] << " < " << ids[k];
        }
        if (equiv(i, j) && equiv(j, k)) {
          ASSERT_TRUE(equiv(i, k)) << "transitive equivalence: " << ids[i] << " ~ " << ids[j]
                                   << " ~ " << ids[k];
        }
      }
    }
  }
}

TEST(NaturalLessTest, SortsHouseListsStably) {
  std::vector<std::string> houses = {"A10", "a2", "10", "A2", "B1", "2", "x007", "x7", "a1", "A1",
                                     "C", "b10", "B9"};
  std::stable_sort(houses.begin(), houses.end(), NaturalOrder{});
  const std::vector<std::string> want = {"2",  "10", "a1", "A1",  "a2", "A2", "A10",
                                         "B1", "B9", "b10", "C", "x7", "x007"};
  EXPECT_EQ(houses, want);  // "a1"/"A1" and "a2"/"A2" keep their input order

  std::vector<std::string> ids = GeneratedHouseIDs();
  std::mt19937 rng(7);
  std::shuffle(ids.begin(), ids.end(), rng);
  std::stable_sort(ids.begin(), ids.end(), NaturalOrder{});
  for (std::size_t i = 1; i < ids.size(); ++i) {
    ASSERT_FALSE(NaturalLess(ids[i], ids[i - 1])) << ids[i - 1] << " before " << ids[i];
  }
}

}  // namespace
}  // namespace tolvia::xsort
