#pragma once
// Reading the user-pool and identity-pool settings from the environment.

#include <initializer_list>
#include <string>

#include "internal/base/env.hpp"

namespace tolvia::infrastructure::cognito {

// The first non-empty of the settings, else the built-in value.
inline std::string FirstSet(std::initializer_list<const char*> names, const char* fallback) {
  for (const char* name : names) {
    std::string value = base::Getenv(name);
    if (!value.empty()) return value;
  }
  return fallback;
}

}  // namespace tolvia::infrastructure::cognito
