#pragma once
// Integration tests reach the local cloud services through the settings file
// that scripts/services writes. Without it they skip with a clear message.

#include <gtest/gtest.h>

#include <string>

namespace tolvia::testsupport {

// Loads the services settings into the environment once (never overriding).
// Answers false when the file is absent.
bool LoadServicesEnv();

// A name unique to this run, for tables, users and queues a test creates.
std::string UniqueName(const std::string& prefix);

}  // namespace tolvia::testsupport

#define TOLVIA_REQUIRE_SERVICES()                                                            \
  do {                                                                                       \
    if (!::tolvia::testsupport::LoadServicesEnv())                                           \
      GTEST_SKIP() << "local cloud services are not running (start them with "              \
                      "scripts/services up, or run scripts/test)";                           \
  } while (0)
