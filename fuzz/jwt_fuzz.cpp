// The token reader on any text: it never crashes, refuses with an
// unauthenticated "token is malformed: ..." error, and what it accepts is three
// parts whose header and claims are objects and whose signature re-encodes to
// the third part exactly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/base/jwt.hpp"
#include "internal/base/text.hpp"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t size) {
  std::fprintf(stderr, "jwt_fuzz: %s (input of %zu bytes)\n", what, size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvia::base;
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  auto decoded = DecodeJWT(token);
  auto claims = ReadJWTClaims(token);
  if (!decoded) {
    if (decoded.error().Code() != ErrorCode::kUnauthenticated) Fail("refusal is not unauthenticated", size);
    if (!decoded.error().Text().starts_with("token is malformed: ")) Fail("refusal text", size);
    if (!claims && claims.error().Code() != ErrorCode::kUnauthenticated) Fail("claims refusal kind", size);
    return 0;
  }
  if (!decoded->header.is_object() || !decoded->claims.is_object()) Fail("parts are not objects", size);
  if (!claims || !claims->is_object() || claims->size() != decoded->claims.size()) Fail("claims differ", size);
  const std::string& input = decoded->signing_input;
  if (!token.starts_with(input) || token.size() <= input.size() || token[input.size()] != '.') {
    Fail("signing input is not the token's first two parts", size);
  }
  if (decoded->signature.empty() || Base64URLEncode(decoded->signature) != token.substr(input.size() + 1)) {
    Fail("signature is not the third part", size);
  }
  return 0;
}
