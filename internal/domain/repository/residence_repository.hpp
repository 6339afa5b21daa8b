#pragma once
// The contract through which use cases read and write residences (rules common
// to all contracts: tenant_repository.hpp).
// Safe for concurrent use: use cases call it from several threads at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/residence.hpp"

namespace tolvia::domain::repository {

// What a lookup of one house found: its residence (nullopt when there is
// none), or the error that kept it from being read.
struct ResidenceLookup {
  base::Error error;
  std::optional<entity::Residence> residence;
};

class ResidenceRepository {
 public:
  virtual ~ResidenceRepository();

  // Refuses a house that exists (the store's conflict error).
  virtual base::Status Create(const base::Context& ctx, const entity::Residence& residence) = 0;
  // The residence record only; the store's not-found error when there is none.
  virtual base::Status Delete(const base::Context& ctx, std::string_view tenant_id,
                              std::string_view house_id) = 0;
  virtual base::Result<std::optional<entity::Residence>> FindByID(const base::Context& ctx,
                                                                  std::string_view tenant_id,
                                                                  std::string_view house_id) = 0;
  // The residence of each house asked, one answer per house in the order given;
  // a failed read is the error of the houses it covered. As many lookups as
  // houses unless the store reads them together.
  virtual std::vector<ResidenceLookup> FindByIDs(const base::Context& ctx, std::string_view tenant_id,
                                                 const std::vector<std::string>& house_ids);
  // Every residence of the community, active and inactive, in no fixed order.
  virtual base::Result<std::vector<entity::Residence>> FindByTenant(
      const base::Context& ctx, std::string_view tenant_id) = 0;
  // Stores owner name, contact e-mail, phone, monthly fee and status.
  virtual base::Status Update(const base::Context& ctx, const entity::Residence& residence) = 0;
};

}  // namespace tolvia::domain::repository
