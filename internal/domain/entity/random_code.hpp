#pragma once
// Pieces of the payment and charge identifiers, shared by their constructors.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::domain::entity::internal {

// The house ID with every character outside A-Z, a-z and 0-9 removed, in upper
// case; "UNK" when nothing is left.
std::string HouseCode(std::string_view house_id);

// Four characters of "A-Z0-9", each picked by one random byte modulo 36; a
// failure of the random source: "failed to generate random bytes: %w".
base::Result<std::string> RandomCode();

}  // namespace tolvia::domain::entity::internal
