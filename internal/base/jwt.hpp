#pragma once
// Reading a compact JSON Web Token ("header.payload.signature", each part
// base64url without padding): its parts decoded, nothing verified. The one
// reader of tokens in the program: the token verifier checks what it reads, the
// session store only reads a signed-out token's expiry. Pure functions, safe
// from any thread.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/json.hpp"

namespace tolvia::base {

struct DecodedJWT {
  Json header;                // a JSON object
  Json claims;                // a JSON object
  std::string signing_input;  // "<header>.<payload>" as received
  std::string signature;      // raw signature bytes
};

// Splits and decodes the three parts. Faults (unauthenticated) start with
// "token is malformed: ".
Result<DecodedJWT> DecodeJWT(std::string_view token);

// The claims (payload object) of a token of three parts, the other two not
// decoded; the same faults as DecodeJWT for the payload and the parts.
Result<Json> ReadJWTClaims(std::string_view token);

}  // namespace tolvia::base
