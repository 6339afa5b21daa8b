#pragma once
// Temporary passwords and invitation identifiers.

#include <string>

#include "internal/base/error.hpp"

namespace tolvia::application::invitation {

// A temporary password the pool's standard policy accepts (base::TemporaryPassword:
// 16 characters with lower and upper case, digits and symbols). A failure of the random source is an error: no caller ever
// goes on with a partial password.
base::Result<std::string> GeneratePassword();

// A version-4 UUID as 32 lower-case hex digits; "failed to generate uuid: %w".
base::Result<std::string> NewUUID();

}  // namespace tolvia::application::invitation
