#pragma once
// The identity layer fills and reads the request-context values and answers the
// admission errors of application/ports/request_context.hpp; here under the
// names this layer uses.

#include "internal/application/ports/request_context.hpp"

namespace tolvia::infrastructure::cognito {

using application::ports::ErrForbidden;
using application::ports::ErrUnauthenticated;
using application::ports::kRoleKey;
using application::ports::kStaffKey;
using application::ports::kTenantIDKey;
using application::ports::kTokenKey;
using application::ports::RoleFrom;
using application::ports::StaffFrom;
using application::ports::TenantIDFrom;
using application::ports::TokenFrom;
using application::ports::WithToken;

}  // namespace tolvia::infrastructure::cognito
