#pragma once
// The random identifier of templates, notifications and transactions: a
// version-4 UUID written as 32 lower-case hexadecimal digits, no hyphens.

#include <string>

#include "internal/base/error.hpp"

namespace tolvia::domain::entity {

// 16 bytes from the cryptographic random source with the version (4) and
// variant (10) bits set; a failure of the source: "failed to generate uuid: %w".
base::Result<std::string> NewUUID();

}  // namespace tolvia::domain::entity
