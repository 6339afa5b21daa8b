#pragma once
// The program version, fixed when the program is built (the project's version in
// the top-level CMakeLists.txt).

#include <string>

namespace tolvia::version {

// The version text, e.g. "0.1.0".
const std::string& CurrentVersion();

}  // namespace tolvia::version
