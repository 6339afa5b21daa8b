#pragma once
#include <string_view>

namespace tolvia::application::report {
// The brand mark as PNG bytes (144 x 144 pixels).
std::string_view LogoPNG();
}  // namespace tolvia::application::report
