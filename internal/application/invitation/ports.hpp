#pragma once
// What the invitation use cases need of the user pool: the shared user-pool
// ports (application/ports/user_pool.hpp) under the names these use cases use.

#include "internal/application/ports/user_pool.hpp"

namespace tolvia::application::invitation {

using ports::MembershipSync;
using ports::UserCreator;
using ports::UserRemover;

}  // namespace tolvia::application::invitation
