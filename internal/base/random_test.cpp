#include "internal/base/random.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <regex>
#include <cctype>
#include <map>
#include <set>
#include <string_view>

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

// A source that yields every byte value in turn: an unbiased draw then gives
// every character of the alphabet equally often, where taking bytes modulo the
// alphabet's size would favour its first 256 % size characters.
TEST(Random, StringsHaveNoModuloBias) {
  unsigned char next = 0;
  SetRandomSourceForTesting([&](unsigned char* out, std::size_t n) -> Status {
    for (std::size_t i = 0; i < n; ++i) out[i] = next++;
    return Ok();
  });
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%*+-=?@^_";
  ASSERT_EQ(alphabet.size(), 74u);  // 256 % 74 = 34: a modulo draw favours 34 of them
  auto s = RandomString(74 * 30, alphabet);
  SetRandomSourceForTesting(nullptr);
  ASSERT_TRUE(s);
  std::map<char, int> counts;
  for (char c : *s) counts[c]++;
  ASSERT_EQ(counts.size(), alphabet.size());
  for (const auto& [c, n] : counts) EXPECT_EQ(n, 30) << c;
}

// What a user pool with the standard policy accepts (8 or more characters with
// lower case, upper case, a digit and a symbol of the pool's list), every time.
TEST(Random, TemporaryPasswordsMeetTheStandardPolicy) {
  const std::string pool_symbols = "^$*.[]{}()?\"!@#%&/\\,><':;|_~`=+-";
  std::set<char> seen;
  for (int i = 0; i < 500; ++i) {
    auto password = TemporaryPassword();
    ASSERT_TRUE(password) << password.error().Text();
    ASSERT_EQ(password->size(), 16u);
    bool lower = false, upper = false, digit = false, symbol = false;
    for (char c : *password) {
      lower |= c >= 'a' && c <= 'z';
      upper |= c >= 'A' && c <= 'Z';
      digit |= c >= '0' && c <= '9';
      symbol |= pool_symbols.find(c) != std::string::npos;
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                  std::string_view(kTemporaryPasswordSymbols).find(c) != std::string_view::npos)
          << *password;
      seen.insert(c);
    }
    EXPECT_TRUE(lower && upper && digit && symbol) << *password;
  }
  EXPECT_EQ(seen.size(), 74u);  // 8000 characters reach the whole alphabet

  // A source that never gives a symbol ends in an error, never in a weaker password.
  SetRandomSourceForTesting([](unsigned char* out, std::size_t n) -> Status {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i % 62);
    return Ok();
  });
  auto starved = TemporaryPassword();
  SetRandomSourceForTesting([](unsigned char*, std::size_t) -> Status { return Fail("entropy gone"); });
  auto failed = TemporaryPassword();
  SetRandomSourceForTesting(nullptr);
  EXPECT_FALSE(starved);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "entropy gone");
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

TEST(Random, KeyedDigestIsStablePerMessageAndKeyed) {
  auto a = ProcessKeyedDigest("tenant-1|key-a");
  auto again = ProcessKeyedDigest("tenant-1|key-a");
  auto b = ProcessKeyedDigest("tenant-1|key-b");
  ASSERT_TRUE(a && again && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(*a, *again);
  EXPECT_NE(*a, *b);
  // Keyed: not the plain digest of the message, whose value anyone can compute.
  const std::string message = "tenant-1|key-a";
  unsigned char plain[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), plain);
  EXPECT_NE(*a, std::string(reinterpret_cast<const char*>(plain), sizeof plain));
  // Once drawn, the secret outlives a failing source: retries keep their digest.
  SetRandomSourceForTesting([](unsigned char*, std::size_t) -> Status { return Fail("entropy gone"); });
  auto during = ProcessKeyedDigest("tenant-1|key-a");
  SetRandomSourceForTesting(nullptr);
  ASSERT_TRUE(during);
  EXPECT_EQ(*during, *a);
}

}  // namespace
}  // namespace tolvia::base
