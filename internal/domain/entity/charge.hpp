#pragma once
// Charge: an extra charge or fine on one house.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/charge_status.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::domain::entity {

class Charge {
 public:
  const std::string& ChargeID() const { return charge_id_; }
  const std::string& TenantID() const { return tenant_id_; }
  const std::string& HouseID() const { return house_id_; }
  vo::Money Amount() const { return amount_; }
  const std::string& Concept() const { return concept_; }
  base::Time DateLogged() const { return date_logged_; }
  const vo::ChargeStatus& Status() const { return status_; }
  const std::string& CreatedBy() const { return created_by_; }

  // "confirmed" -> "reverted", else "only confirmed charges can be reverted".
  base::Status RevertToReverted();

 private:
  friend class ChargeBuilder;
  Charge() = default;

  std::string charge_id_;
  std::string tenant_id_;
  std::string house_id_;
  vo::Money amount_;
  std::string concept_;
  base::Time date_logged_{};
  vo::ChargeStatus status_;
  std::string created_by_;
};

// Checks in order: "tenant id cannot be empty"; normalised house ID empty:
// "house id cannot be empty"; amount 0 or below: "charge amount must be greater
// than zero"; concept empty after trimming: "charge concept cannot be empty"
// (the trimmed concept is stored); then the identifier "CHG-<house>-<4 random>"
// ("failed to generate random bytes: %w"). Date = now in UTC, whole seconds;
// status "confirmed".
base::Result<Charge> NewCharge(std::string_view tenant_id, std::string_view house_id,
                               vo::Money amount, std::string_view charge_concept,
                               std::string_view created_by = {});
// NewCharge, then a non-zero `date` (in UTC, whole seconds) replaces the date.
base::Result<Charge> NewChargeWithDate(std::string_view tenant_id, std::string_view house_id,
                                       vo::Money amount, std::string_view charge_concept,
                                       base::Time date, std::string_view created_by = {});

// Rebuilt from stored fields, no checks.
Charge ReconstructCharge(std::string charge_id, std::string tenant_id, std::string house_id,
                         vo::Money amount, std::string charge_concept, base::Time date_logged,
                         vo::ChargeStatus status, std::string created_by);

}  // namespace tolvia::domain::entity
