/*
 * Creates charges, rebuilds them from known fields and reverts them. NewCharge validates and
 * normalizes its input, then stamps an id, the time and the confirmed status; NewChargeWithDate
 * runs it first and then swaps the date. ReconstructCharge skips the checks, and all three end in
 * ChargeBuilder::Make.
 */
#include "internal/domain/entity/charge.hpp"

#include "internal/base/text.hpp"
#include "internal/domain/entity/random_code.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

// Assigns the fields as they come, with no checks, so validity rests on the caller.
class ChargeBuilder {
 public:
  static Charge Make(std::string charge_id, std::string tenant_id, std::string house_id,
                     vo::Money amount, std::string charge_concept, base::Time date_logged,
                     vo::ChargeStatus status, std::string created_by) {
    Charge c;
    c.charge_id_ = std::move(charge_id);
    c.tenant_id_ = std::move(tenant_id);
    c.house_id_ = std::move(house_id);
    c.amount_ = amount;
    c.concept_ = std::move(charge_concept);
    c.date_logged_ = date_logged;
    c.status_ = std::move(status);
    c.created_by_ = std::move(created_by);
    return c;
  }
};

base::Result<Charge> NewCharge(std::string_view tenant_id, std::string_view house_id,
                               vo::Money amount, std::string_view charge_concept,
                               std::string_view created_by) {
  if (tenant_id.empty()) return base::Fail(base::Invalid("tenantId"), "tenant id cannot be empty");
  // Normalized before the empty check, so an id that normalizes to nothing is refused. The stored
  // house id and the code inside the charge id both come from this form.
  std::string house = NormalizeHouseID(house_id);
  if (house.empty()) return base::Fail(base::Invalid("houseId"), "house id cannot be empty");
  // Zero and negative amounts stop here and one cent passes; the upper limit is checked next.
  if (amount.Cents() <= 0) return base::Fail(base::Invalid("amountCents"), "charge amount must be greater than zero");
  TOLVIA_TRY(vo::CheckAmountLimit(amount));
  std::string trimmed = base::TrimSpace(charge_concept);
  if (trimmed.empty()) return base::Fail(base::Invalid("concept"), "charge concept cannot be empty");
  // Measures the trimmed text, which is also what gets stored, so surrounding blanks do not count
  // toward the limit.
  TOLVIA_TRY(vo::CheckTextSize("Concepto", trimmed, vo::kShortTextKB));
  TOLVIA_TRY_ASSIGN(auto code, internal::RandomCode());
  std::string id = "CHG-" + internal::HouseCode(house) + "-" + code;
  return ChargeBuilder::Make(std::move(id), std::string(tenant_id), std::move(house), amount,
                             std::move(trimmed), base::NowUTCSeconds(), vo::kChargeStatusConfirmed,
                             std::string(created_by));
}

base::Result<Charge> NewChargeWithDate(std::string_view tenant_id, std::string_view house_id,
                                       vo::Money amount, std::string_view charge_concept,
                                       base::Time date, std::string_view created_by) {
  auto charge = NewCharge(tenant_id, house_id, amount, charge_concept, created_by);
  if (!charge) return charge;
  // A zero date keeps the creation time from NewCharge. Otherwise the charge is rebuilt with the
  // same id and the date cut to whole seconds, so 10:15:30.7 is stored as 10:15:30.
  if (!base::IsZero(date)) {
    *charge = ChargeBuilder::Make(charge->ChargeID(), charge->TenantID(), charge->HouseID(),
                                  charge->Amount(), charge->Concept(),
                                  base::TruncateToSeconds(date), charge->Status(),
                                  charge->CreatedBy());
  }
  return charge;
}

// Applies none of NewCharge's rules, so a record that would be refused as new still comes back
// with its id, date and status as given.
Charge ReconstructCharge(std::string charge_id, std::string tenant_id, std::string house_id,
                         vo::Money amount, std::string charge_concept, base::Time date_logged,
                         vo::ChargeStatus status, std::string created_by) {
  return ChargeBuilder::Make(std::move(charge_id), std::move(tenant_id), std::move(house_id),
                             amount, std::move(charge_concept), date_logged, std::move(status),
                             std::move(created_by));
}

// Works once: a second call finds the status already reverted, fails and changes nothing.
base::Status Charge::RevertToReverted() {
  if (status_ != vo::kChargeStatusConfirmed) {
    return base::Fail("only confirmed charges can be reverted");
  }
  status_ = vo::kChargeStatusReverted;
  return base::Ok();
}

}  // namespace tolvia::domain::entity
