/*
 * Loads the local services' settings once per process and makes names that do not collide between
 * tests or between processes running side by side.
 */
#include "internal/testsupport/services.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include <unistd.h>

#include "internal/base/env.hpp"
#include "internal/base/random.hpp"

namespace tolvia::testsupport {

bool LoadServicesEnv() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] {
    std::string path = base::Getenv("TOLVIA_SERVICES_ENV");
    if (path.empty()) path = ".local/services.env";
    // A file that loads but leaves AWS_ENDPOINT_URL empty also counts as no services; the answer
    // is kept for later calls.
    loaded = base::LoadDotEnv(path) && !base::Getenv("AWS_ENDPOINT_URL").empty();
  });
  return loaded;
}

std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  auto hex = base::RandomHex(4);
  return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + (hex ? *hex : "x");
}

}  // namespace tolvia::testsupport
