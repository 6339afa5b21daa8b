/*
 * Builds tokens from plain texts and checks what the two readers make of them. The first test
 * compares both readers on one good token, then on tokens with a single thing wrong; the second
 * feeds very long and very deep headers, which must end in a value or an ordinary fault.
 */
#include "internal/base/jwt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/base/text.hpp"

namespace tolvia::base {
namespace {

std::string Part(const std::string& text) { return Base64URLEncode(text); }

TEST(JWTReaderTest, DecodesThreePartsAndRefusesEverythingElse) {
  const std::string header = Part(R"({"alg":"RS256","kid":"k1"})");
  const std::string claims = Part(R"({"sub":"u1","exp":1700000000})");
  const std::string signature = Part("sig-bytes");

  auto ok = DecodeJWT(header + "." + claims + "." + signature);
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->header["kid"], "k1");
  EXPECT_EQ(ok->claims["exp"], 1700000000);
  EXPECT_EQ(ok->signing_input, header + "." + claims);
  EXPECT_EQ(ok->signature, "sig-bytes");
  // The claims-only reader must answer the same object as the full one for a token both accept.
  auto read = ReadJWTClaims(header + "." + claims + "." + signature);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, ok->claims);

  struct Case {
    const char* name;
    std::string token;
    std::string decode_fault;  // DecodeJWT's text
    bool claims_readable;      // ReadJWTClaims still answers the payload
  };
  // Each token has one defect, so the expected text names the step that stopped. The claims stay
  // readable when only the header or the signature is bad, because ReadJWTClaims decodes neither;
  // a wrong number of parts stops both readers in the split.
  const std::vector<Case> cases = {
      {"two parts", header + "." + claims, "token is malformed: token contains an invalid number of segments", false},
      {"four parts", header + "." + claims + "." + signature + ".x",
       "token is malformed: token contains an invalid number of segments", false},
      {"header not base64", "%%." + claims + "." + signature, "token is malformed: could not base64 decode header", true},
      {"header not an object", Part("[1]") + "." + claims + "." + signature,
       "token is malformed: could not JSON decode header", true},
      {"claims not JSON", header + "." + Part("{nope") + "." + signature,
       "token is malformed: could not JSON decode claims", false},
      {"no signature", header + "." + claims + ".", "token is malformed: could not base64 decode signature", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = DecodeJWT(c.token);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().Text(), c.decode_fault);
    EXPECT_EQ(decoded.error().Code(), ErrorCode::kUnauthenticated);
    EXPECT_EQ(ReadJWTClaims(c.token).has_value(), c.claims_readable);
  }
}

TEST(JWTReaderTest, HugeAndDeepPartsAreReadOrRefusedWithoutCrashing) {
  const std::string claims = Part(R"({"sub":"u1"})");
  const std::string signature = Part("sig-bytes");
  // The object text opens 20,000 levels of {"a": around the number 1 and closes them all, so it is
  // valid JSON and only its depth is unusual.
  std::string deep_object, deep_array;
  for (int i = 0; i < 20000; ++i) deep_object += R"({"a":)";
  deep_object += "1" + std::string(20000, '}');
  deep_array = std::string(30000, '[') + std::string(30000, ']');
  struct Case {
    const char* name;
    std::string header;  // JSON text
    std::string fault;   // "" when the token is read
  };
  // The two array headers share a message for different reasons: the closed one is valid JSON
  // whose root is not an object, while the unclosed one does not parse at all.
  const std::vector<Case> cases = {
      {"a 60,000-letter algorithm", R"({"alg":")" + std::string(60000, 'a') + R"("})", ""},
      {"objects 20,000 deep", deep_object, ""},
      {"arrays 30,000 deep", deep_array, "token is malformed: could not JSON decode header"},
      {"30,000 opened arrays", std::string(30000, '['), "token is malformed: could not JSON decode header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Claims and signature are sound in each case, so a fault can come only from the header.
    auto decoded = DecodeJWT(Part(c.header) + "." + claims + "." + signature);
    if (c.fault.empty()) {
      ASSERT_TRUE(decoded) << decoded.error().Text();
      // Only the root's type is looked at: printing or comparing a value nested this deep would
      // recurse once per level and could exhaust the stack.
      EXPECT_TRUE(decoded->header.is_object());
      EXPECT_EQ(decoded->claims["sub"], "u1");
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().Text(), c.fault);
    }
  }
}

}  // namespace
}  // namespace tolvia::base
