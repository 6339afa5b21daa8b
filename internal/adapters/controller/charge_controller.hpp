#pragma once
// ChargeController: registers, lists and reverts the charges and fines of the
// active community's houses. Each method runs for 30 seconds behind the staff
// wrapper (administrators and treasurers).

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"

namespace tolvia::application::charge {
class RegisterChargeUseCase;
class RevertChargeUseCase;
class ListChargesUseCase;
}  // namespace tolvia::application::charge

namespace tolvia::adapters::controller {

struct ChargeUseCases {
  std::shared_ptr<application::charge::RegisterChargeUseCase> register_charge;
  std::shared_ptr<application::charge::RevertChargeUseCase> revert_charge;
  std::shared_ptr<application::charge::ListChargesUseCase> list_charges;
};

class ChargeController final : public ShellContextHolder {
 public:
  ChargeController(ChargeUseCases use_cases, base::HandlerWrapperPtr auth, base::log::LoggerPtr logger = nullptr);

  // RegisterChargeRequest -> ChargeResponse.
  base::Result<base::Json> RegisterCharge(const base::Request& request);
  // RevertChargeRequest -> {"chargeId", "status": "reverted"}.
  base::Result<base::Json> RevertCharge(const base::Request& request);
  // ListChargesRequest -> ListChargesResponse.
  base::Result<base::Json> ListCharges(const base::Request& request);

 private:
  ChargeUseCases uc_;
  base::HandlerWrapperPtr auth_;
  LoggingMiddleware log_;
};

std::shared_ptr<ChargeController> NewChargeController(ChargeUseCases use_cases, base::HandlerWrapperPtr auth,
                                                      base::log::LoggerPtr logger = nullptr);

// The bound object "ChargeController".
shell::BoundObject BindChargeController(std::shared_ptr<ChargeController> controller);

}  // namespace tolvia::adapters::controller
