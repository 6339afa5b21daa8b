#include "internal/base/random.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tolvia::base {
namespace {

TEST(Random, UUIDIsVersion4In32LowerHexDigits) {
  std::set<std::string> seen;
  const std::regex shape("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$");
  for (int i = 0; i < 200; ++i) {
    auto id = NewUUIDHex();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, shape)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Random, StringsUseOnlyTheAlphabetAndCoverIt) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto s = RandomString(4000, alphabet);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 4000u);
  std::set<char> used(s->begin(), s->end());
  for (char c : used) EXPECT_NE(alphabet.find(c), std::string::npos);
  EXPECT_EQ(used.size(), alphabet.size());  // 4000 draws cover 36 symbols
}

TEST(Random, SourceFailuresAreReported) {
  SetRandomSourceForTesting([](unsigned char*, std::size_t) -> Status { return Fail("entropy gone"); });
  auto id = NewUUIDHex();
  auto bytes = RandomBytes(4);
  auto str = RandomString(4, "ab");
  SetRandomSourceForTesting(nullptr);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().Text(), "entropy gone");
  EXPECT_FALSE(bytes);
  EXPECT_FALSE(str);
  EXPECT_TRUE(RandomBytes(4));
  EXPECT_EQ(HexEncode(std::string("\x00\xff\x10", 3)), "00ff10");
}

}  // namespace
}  // namespace tolvia::base
