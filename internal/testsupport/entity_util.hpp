#pragma once
// Test helpers of the entity tests: replacing the random source for a scope.

#include <cstddef>
#include <string>
#include <utility>

#include "internal/base/random.hpp"

namespace tolvia::testsupport {

// Installs a random source for the lifetime of the object, then restores the
// cryptographic one.
class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(base::RandomSource source) {
    base::SetRandomSourceForTesting(std::move(source));
  }
  ~ScopedRandomSource() { base::SetRandomSourceForTesting(nullptr); }
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;
};

// A source that always fails with `cause`.
inline base::RandomSource FailingSource(base::Error cause) {
  return [cause](unsigned char*, std::size_t) -> base::Status { return base::Fail(cause); };
}

// A source that hands out `bytes` in a cycle.
inline base::RandomSource FixedSource(std::string bytes) {
  return [bytes, pos = std::size_t{0}](unsigned char* out, std::size_t n) mutable -> base::Status {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(bytes[pos++ % bytes.size()]);
    return base::Ok();
  };
}

}  // namespace tolvia::testsupport
