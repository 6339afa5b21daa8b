#pragma once
// The text of a failed Result or Status, or "" when it succeeded: lets a table
// of cases hold the expected error as plain text.

#include <string>

#include "internal/base/error.hpp"

namespace tolvia::testsupport {

template <class T>
std::string ErrorText(const base::Result<T>& r) {
  return r ? "" : r.error().Text();
}

}  // namespace tolvia::testsupport
