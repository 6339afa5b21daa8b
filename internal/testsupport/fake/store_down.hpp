#pragma once
// What the in-memory repositories answer when told to fail an operation.

#include <string>

#include "internal/base/error.hpp"

namespace tolvia::testsupport::fake {

// The error an operation answers when told to fail.
inline base::Error StoreDown(const std::string& what) { return base::Error::New(what + " failed: store down"); }

}  // namespace tolvia::testsupport::fake
