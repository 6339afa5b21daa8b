// The token reader on any text: it never crashes, refuses with an
// unauthenticated "token is malformed: ..." error, and what it accepts is three
// parts whose header and claims are objects and whose signature re-encodes to
// the third part exactly. The input is read twice: as a token, and as the
// decoded header, claims and signature (split at the first two line breaks)
// encoded into a token, so that the JSON of the parts is fuzzed too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/base/jwt.hpp"
#include "internal/base/text.hpp"

namespace {

using namespace tolvia::base;

[[noreturn]] void Fail(const char* what, std::size_t size) {
  std::fprintf(stderr, "jwt_fuzz: %s (input of %zu bytes)\n", what, size);
  std::abort();
}

void CheckToken(std::string_view token) {
  const std::size_t size = token.size();
  auto decoded = DecodeJWT(token);
  auto claims = ReadJWTClaims(token);
  if (!decoded) {
    if (decoded.error().Code() != ErrorCode::kUnauthenticated) Fail("refusal is not unauthenticated", size);
    if (!decoded.error().Text().starts_with("token is malformed: ")) Fail("refusal text", size);
    if (!claims && claims.error().Code() != ErrorCode::kUnauthenticated) Fail("claims refusal kind", size);
    return;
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
}

bool IsObject(std::string_view text) {
  const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  return !json.is_discarded() && json.is_object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckToken(input);

  const std::size_t first = input.find('\n');
  const std::size_t second = first == std::string_view::npos ? first : input.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view header = input.substr(0, first);
  const std::string_view claims = input.substr(first + 1, second - first - 1);
  const std::string_view signature = input.substr(second + 1);
  const std::string token =
      Base64URLEncode(header) + "." + Base64URLEncode(claims) + "." + Base64URLEncode(signature);
  CheckToken(token);
  const bool readable = IsObject(header) && IsObject(claims) && !signature.empty();
  if (DecodeJWT(token).has_value() != readable) Fail("well-formed parts not read, or the reverse", size);
  return 0;
}
