#pragma once
// The verifier reads tokens with the program's one token reader.

#include "internal/base/jwt.hpp"

namespace tolvia::infrastructure::cognito {

using base::DecodedJWT;
using base::DecodeJWT;

}  // namespace tolvia::infrastructure::cognito
