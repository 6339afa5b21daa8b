#pragma once
// The three parts of a compact JSON Web Token, decoded but not yet trusted.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/json.hpp"

namespace tolvia::infrastructure::cognito {

struct DecodedJWT {
  base::Json header;          // a JSON object
  base::Json claims;          // a JSON object
  std::string signing_input;  // "<header>.<payload>" as received
  std::string signature;      // raw signature bytes
};

// Splits and decodes "header.payload.signature" (base64url without padding).
// Faults start with "token is malformed: ".
base::Result<DecodedJWT> DecodeJWT(std::string_view token);

}  // namespace tolvia::infrastructure::cognito
