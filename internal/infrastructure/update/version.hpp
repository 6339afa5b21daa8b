#pragma once
// Program versions: up to three whole numbers (major.minor.patch), missing parts 0.

#include <array>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::infrastructure::update {

using Version = std::array<long long, 3>;

// " v1.2.3-beta+5 " reads as {1, 2, 3}; an upper-case "V" or an empty first piece fails.
base::Result<Version> ParseVersion(std::string_view text);

// -1, 0 or 1 comparing a with b; the first parse error otherwise.
base::Result<int> CompareVersions(std::string_view a, std::string_view b);

}  // namespace tolvia::infrastructure::update
