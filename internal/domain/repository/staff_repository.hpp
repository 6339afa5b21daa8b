#pragma once
// The contract through which use cases read and write staff memberships (rules
// common to all contracts: tenant_repository.hpp).
// Safe for concurrent use: use cases call it from several threads at once.

#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::domain::repository {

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
  // Stores name, role and status, and the version data when set.
  virtual base::Status Update(const base::Context& ctx, const entity::Staff& staff) = 0;
};

}  // namespace tolvia::domain::repository
