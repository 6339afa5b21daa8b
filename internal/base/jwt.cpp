/*
 * Reads a compact token by cutting it at its two dots, then decoding the parts from base64url and
 * parsing header and payload as JSON objects. Both public readers share the split and the object
 * decoding, so the same fault gets the same text from either.
 */
#include "internal/base/jwt.hpp"

#include <utility>

#include "internal/base/text.hpp"

namespace tolvia::base {

namespace {

Error Malformed(std::string_view what) {
  return Error::New(Unauthenticated(), "token is malformed: " + std::string(what));
}

// Views into the caller's token, valid only as long as its bytes are.
struct Parts {
  std::string_view header, payload, signature;
};

Result<Parts> Split(std::string_view token) {
  const std::size_t first = token.find('.');
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      token.find('.', second + 1) != std::string_view::npos) {
    return Fail(Malformed("token contains an invalid number of segments"));
  }
  // For "a.b.c" the dots are at 1 and 3, so the payload starts at 2 with length 3 - 1 - 1 = 1.
  return Parts{token.substr(0, first), token.substr(first + 1, second - first - 1), token.substr(second + 1)};
}

Result<Json> DecodeObject(std::string_view segment, std::string_view name) {
  auto bytes = Base64URLDecode(segment);
  if (!bytes) return Fail(Malformed("could not base64 decode " + std::string(name)));
  auto json = ParseJson(*bytes);
  if (!json || !json->is_object()) return Fail(Malformed("could not JSON decode " + std::string(name)));
  return std::move(*json);
}

}  // namespace

Result<DecodedJWT> DecodeJWT(std::string_view token) {
  TOLVIA_TRY_ASSIGN(const Parts parts, Split(token));
  DecodedJWT jwt;
  TOLVIA_TRY_ASSIGN(jwt.header, DecodeObject(parts.header, "header"));
  TOLVIA_TRY_ASSIGN(jwt.claims, DecodeObject(parts.payload, "claims"));
  auto signature = Base64URLDecode(parts.signature);
  // Split lets "h.p." through with an empty last part, so a missing signature is refused here.
  if (!signature || signature->empty()) return Fail(Malformed("could not base64 decode signature"));
  // Cut from the token as received, since a signature covers those exact bytes and re-encoding the
  // JSON could change them.
  jwt.signing_input = std::string(token.substr(0, parts.header.size() + 1 + parts.payload.size()));
  jwt.signature = std::move(*signature);
  return jwt;
}

Result<Json> ReadJWTClaims(std::string_view token) {
  TOLVIA_TRY_ASSIGN(const Parts parts, Split(token));
  return DecodeObject(parts.payload, "claims");
}

}  // namespace tolvia::base
