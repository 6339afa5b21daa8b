/*
 * Keeps the build's version text in one static string, so returned references stay valid.
 */
#include "internal/version/version.hpp"

#ifndef TOLVIA_VERSION
#error "TOLVIA_VERSION must be defined by the build"
#endif

namespace tolvia::version {

const std::string& CurrentVersion() {
  static const std::string version = TOLVIA_VERSION;
  return version;
}

}  // namespace tolvia::version
