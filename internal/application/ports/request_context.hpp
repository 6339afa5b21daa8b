#pragma once
// The values a bound call's context carries once the access wrapper admitted it,
// and the two fixed errors of admission. Shared by both sides of the call: the
// access wrapper and the credentials provider (which implement them in the
// identity layer) and the bound-call frame with its controllers (which read them).
//
// The access wrapper puts four values into the context of every call it admits;
// controller handlers read them, and the credentials provider reads "token"
// when it renews the process's cloud keys.
//
//   key            stored as (std::any)                         set by
//   "token"        std::string: the ID token that admitted it  the wrapper; the sign-in
//                                                               calls before the keys exchange
//   "tenant_id"    std::string: the active community id        the wrapper
//   "role"         domain::entity::StaffRole (by value)        the wrapper
//   "staff"        std::shared_ptr<const domain::entity::Staff> the wrapper
//                  (the active membership, loaded for this call)
//   "memberships"  std::shared_ptr<const std::vector<Staff>>   the wrapper
//                  (every membership of the caller's e-mail, ordered by
//                  community id, as read to admit this call)
//
// Read them with the helpers below (or base::Context::Value<T> with exactly
// these types). A handler that finds no value of the expected type answers
// ErrForbidden().

#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::domain::entity {
class Staff;
class StaffRole;
}  // namespace tolvia::domain::entity

namespace tolvia::application::ports {

inline constexpr const char* kTokenKey = "token";
inline constexpr const char* kTenantIDKey = "tenant_id";
inline constexpr const char* kRoleKey = "role";
inline constexpr const char* kStaffKey = "staff";
inline constexpr const char* kMembershipsKey = "memberships";

// "unauthenticated": no token, or a token that does not verify. Compared by
// identity (base::Is).
const base::Error& ErrUnauthenticated();
// "forbidden": no usable membership, an inactive one, or a role the wrapper
// does not admit; also what handlers answer when "tenant_id"/"staff" is missing.
const base::Error& ErrForbidden();

// Adds "token" (a std::string) to the context.
base::Context WithToken(const base::Context& parent, std::string token);

// A background context (no deadline, never cancelled with the call) that carries
// the call's "token", when it has one: for work that outlives the call and still
// needs the caller's identity when the cloud credentials are renewed.
base::Context DetachedWithToken(const base::Context& call);

// The text under "token" / "tenant_id", or nullptr when absent or not a text.
const std::string* TokenFrom(const base::Context& ctx);
const std::string* TenantIDFrom(const base::Context& ctx);

// The role under "role", or nullptr when absent or of another type.
const domain::entity::StaffRole* RoleFrom(const base::Context& ctx);

// The membership under "staff", or nullptr when absent or of another type.
std::shared_ptr<const domain::entity::Staff> StaffFrom(const base::Context& ctx);

// Every membership of the caller read when the call was admitted, or nullptr
// when the context carries none (a handler then reads them itself).
std::shared_ptr<const std::vector<domain::entity::Staff>> MembershipsFrom(const base::Context& ctx);
base::Context WithMemberships(const base::Context& parent,
                              std::shared_ptr<const std::vector<domain::entity::Staff>> memberships);

}  // namespace tolvia::application::ports
