/*
 * Splits a compact token into its three dot-separated parts and decodes them, keeping the signed
 * text beside the results. Only the shape is checked: the signature is not verified and no claim
 * is judged here.
 */
#include "internal/infrastructure/cognito/jwt.hpp"

#include <utility>

#include "internal/base/text.hpp"

namespace tolvia::infrastructure::cognito {

namespace {

base::Error Malformed(std::string_view what) {
  return base::Error::New("token is malformed: " + std::string(what));
}

base::Result<base::Json> DecodeObject(std::string_view segment, std::string_view name) {
  auto bytes = base::Base64URLDecode(segment);
  if (!bytes) return base::Fail(Malformed("could not base64 decode " + std::string(name)));
  auto json = base::ParseJson(*bytes);
  if (!json || !json->is_object()) {
    return base::Fail(Malformed("could not JSON decode " + std::string(name)));
  }
  return std::move(*json);
}

}  // namespace

base::Result<DecodedJWT> DecodeJWT(std::string_view token) {
  const std::size_t first = token.find('.');
  // A missing first dot is passed on as npos, because npos + 1 would wrap to 0 and restart the
  // search.
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      token.find('.', second + 1) != std::string_view::npos) {
    return base::Fail(Malformed("token contains an invalid number of segments"));
  }
  DecodedJWT jwt;
  auto header = DecodeObject(token.substr(0, first), "header");
  if (!header) return base::Fail(header.error());
  // In "aa.bbb.cc" the dots sit at 2 and 6, so the claims are 3 characters from offset 3 and the
  // signing input is "aa.bbb".
  auto claims = DecodeObject(token.substr(first + 1, second - first - 1), "claims");
  if (!claims) return base::Fail(claims.error());
  auto signature = base::Base64URLDecode(token.substr(second + 1));
  if (!signature || signature->empty()) return base::Fail(Malformed("could not base64 decode signature"));
  jwt.header = std::move(*header);
  jwt.claims = std::move(*claims);
  // Kept exactly as received, since the signature covers the encoded text and re-encoding the JSON
  // could change it.
  jwt.signing_input = std::string(token.substr(0, second));
  jwt.signature = std::move(*signature);
  return jwt;
}

}  // namespace tolvia::infrastructure::cognito
