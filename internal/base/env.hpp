#pragma once
// Environment settings and ".env" files. A file never overrides a variable that
// is already set; a missing or malformed file is skipped as a whole.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.hpp"

namespace tolvia::base {

// The variable's value, or "" when unset.
std::string Getenv(const std::string& name);
std::optional<std::string> LookupEnv(const std::string& name);
// The value, or `fallback` when unset or empty.
std::string GetenvOr(const std::string& name, std::string_view fallback);

// KEY=VALUE lines: comments (#), blank lines, an optional "export " prefix,
// single quotes (literal) and double quotes (with \n, \", \\ escapes).
Result<std::vector<std::pair<std::string, std::string>>> ParseDotEnv(std::string_view content);

// Loads one file; answers false (and sets nothing) when it is missing or malformed.
bool LoadDotEnv(const std::string& path);

}  // namespace tolvia::base
