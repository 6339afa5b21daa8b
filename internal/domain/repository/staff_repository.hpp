#pragma once
// The contract through which use cases read and write staff memberships (rules
// common to all contracts: tenant_repository.hpp).
// Safe for concurrent use: use cases call it from several threads at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::domain::repository {

// What a guarded write of a membership relies on. The store checks it in the
// same step as the write, so that no other change can slip in between:
// - the membership's stored role and status are still `role` and `status` (the
//   ones it was read with: a decision taken on them still stands);
// - when `keeper_email` is not empty, that member of the same community is still
//   an active administrator (the write takes the target's administrator rights
//   away and relies on that one remaining).
struct StaffWriteGuard {
  entity::StaffRole role;
  entity::StaffStatus status;
  std::string keeper_email;
};

// A guarded write refused because what it relied on no longer holds (or a
// concurrent write of the same records was under way): the caller reads again
// and decides again. Compared by identity.
inline const base::Error& ErrStaffChanged() {
  static const base::Error err =
      base::Error::New(base::Conflict(), "staff: membership changed by a concurrent change");
  return err;
}

class StaffRepository {
 public:
  virtual ~StaffRepository();

  // Refuses a second membership of the same address in the same community.
  virtual base::Status Create(const base::Context& ctx, const entity::Staff& staff) = 0;
  // The store's not-found error when there is none.
  virtual base::Status Delete(const base::Context& ctx, std::string_view tenant_id,
                              std::string_view email) = 0;
  // The first of FindMembershipsByEmail, in any community.
  virtual base::Result<std::optional<entity::Staff>> FindByEmail(const base::Context& ctx,
                                                                 std::string_view email) = 0;
  virtual base::Result<std::vector<entity::Staff>> FindByTenant(const base::Context& ctx,
                                                                std::string_view tenant_id) = 0;
  virtual base::Result<std::optional<entity::Staff>> FindByTenantAndEmail(
      const base::Context& ctx, std::string_view tenant_id, std::string_view email) = 0;
  // Every membership of the address, ordered by tenant ID (the first one is the
  // primary membership).
  virtual base::Result<std::vector<entity::Staff>> FindMembershipsByEmail(
      const base::Context& ctx, std::string_view email) = 0;
  // Stores name, role and status, and the version data when set, only while
  // `guard` holds; ErrStaffChanged() when it does not (a membership that is
  // gone included).
  virtual base::Status UpdateGuarded(const base::Context& ctx, const entity::Staff& staff,
                                     const StaffWriteGuard& guard) = 0;
  // Deletes the membership, only while `guard` holds; ErrStaffChanged() when it
  // does not (a membership that is gone included).
  virtual base::Status DeleteGuarded(const base::Context& ctx, std::string_view tenant_id,
                                     std::string_view email, const StaffWriteGuard& guard) = 0;
};

}  // namespace tolvia::domain::repository
