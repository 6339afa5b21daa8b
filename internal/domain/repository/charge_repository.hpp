#pragma once
// The contract through which use cases read and write charges (rules common to
// all contracts: tenant_repository.hpp).
// Safe for concurrent use: use cases call it from several threads at once.

#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/charge.hpp"

namespace tolvia::domain::repository {

class ChargeRepository {
 public:
  virtual ~ChargeRepository();

  // In whatever community.
  virtual base::Result<std::optional<entity::Charge>> FindByID(const base::Context& ctx,
                                                               std::string_view charge_id) = 0;
  virtual base::Result<std::vector<entity::Charge>> FindByResidence(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id) = 0;
  // The community's "confirmed" charges dated in a month of the range.
  virtual base::Result<std::vector<entity::Charge>> FindConfirmedChargesByMonthRange(
      const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
      std::string_view last_month) = 0;
  // Marks a stored "confirmed" charge "reverted"; missing or not confirmed: error.
  virtual base::Status Revert(const base::Context& ctx, std::string_view charge_id) = 0;
  // Refuses a charge whose identifier exists.
  virtual base::Status Save(const base::Context& ctx, const entity::Charge& charge) = 0;
};

}  // namespace tolvia::domain::repository
