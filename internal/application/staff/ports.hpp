#pragma once
// What the staff use cases need of the user pool: the shared user-pool ports
// (application/ports/user_pool.hpp) under the names these use cases use.

#include "internal/application/ports/user_pool.hpp"

namespace tolvia::application::staff {

using ports::MembershipSync;
using ports::UserCreator;
using ports::UserDeleter;
using ports::UserGroupDeleter;
using ports::UserPasswordResetter;

}  // namespace tolvia::application::staff
