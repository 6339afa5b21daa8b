#pragma once
// The contract through which use cases read and update communities.
//
// Common rules of every repository contract: each operation takes the caller's
// context first (its deadline and cancellation apply to the store's requests);
// a failure is the error of the result; a lookup that finds nothing answers
// std::nullopt and no error; a list that finds nothing answers an empty list.
//
// Thread safety: every implementation is safe for concurrent use. Use cases call
// one repository from several threads at once (bulk registration, the import
// and the reports run their store calls on worker threads), so an implementation
// keeps no per-call state and guards whatever it shares.

#include <optional>
#include <string_view>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/tenant.hpp"

namespace tolvia::domain::repository {

class TenantRepository {
 public:
  virtual ~TenantRepository();

  // Stores a new community (refused when it exists). No caller in the system.
  virtual base::Status Create(const base::Context& ctx, const entity::Tenant& tenant) = 0;
  virtual base::Result<std::optional<entity::Tenant>> FindByID(const base::Context& ctx,
                                                               std::string_view tenant_id) = 0;
  // Stores the name, due day, delinquency months and both template texts.
  virtual base::Status Update(const base::Context& ctx, const entity::Tenant& tenant) = 0;
};

}  // namespace tolvia::domain::repository
