#pragma once
// The process's sign-in state (application/ports/session_store.hpp), as the
// access wrapper reads it.

#include "internal/application/ports/session_store.hpp"

namespace tolvia::infrastructure::cognito {

using application::ports::ProcessSessionStore;
using application::ports::SessionStore;

}  // namespace tolvia::infrastructure::cognito
