#pragma once
// Temporary passwords and invitation identifiers.

#include <string>

#include "internal/base/error.hpp"

namespace tolvia::application::invitation {

// 16 characters, each drawn uniformly by the cryptographic random source from
// a-z, A-Z and 0-9. A failure of the random source is an error: no caller ever
// goes on with a partial password.
base::Result<std::string> GeneratePassword();

// A version-4 UUID as 32 lower-case hex digits; "failed to generate uuid: %w".
base::Result<std::string> NewUUID();

}  // namespace tolvia::application::invitation
