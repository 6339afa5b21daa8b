#pragma once
// SettlementController: starts bulk settlements and forwards their progress as
// "settle:progress" and "settle:completed" events. The running settlements are
// kept by batch identifier so that one can be cancelled (CancelSettlement) and
// the stop hook can cancel them all (Shutdown).

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"

namespace tolvia::application::settlement {
class BulkSettlementUseCase;
}

namespace tolvia::adapters::controller {

// "liquidación no encontrada o ya finalizada"
const base::Error& ErrSettlementNotFound();

class SettlementController final : public ShellContextHolder {
 public:
  // `auth` admits administrators and treasurers.
  SettlementController(std::shared_ptr<application::settlement::BulkSettlementUseCase> bulk_settle,
                       base::HandlerWrapperPtr auth, base::log::LoggerPtr logger = nullptr);

  // BulkSettleRequest -> {"batchId": "STL-<ns>"} (120 s, which also bound the run).
  base::Result<base::Json> BulkSettle(const base::Request& request);
  // CancelSettlementRequest -> {"success": true} (no deadline); an unknown or
  // finished run: "liquidación no encontrada o ya finalizada".
  base::Result<base::Json> CancelSettlement(const base::Request& request);
  // The stop hook: cancels every running settlement, then waits for their
  // event forwarders.
  void Shutdown();

  std::size_t Running() const { return active_->Size(); }

 private:
  std::shared_ptr<application::settlement::BulkSettlementUseCase> bulk_settle_;
  base::HandlerWrapperPtr auth_;
  LoggingMiddleware log_;
  std::shared_ptr<TaskRegistry> active_ = std::make_shared<TaskRegistry>();
  TaskGroup forwarders_;  // last: joined before the rest is destroyed
};

std::shared_ptr<SettlementController> NewSettlementController(
    std::shared_ptr<application::settlement::BulkSettlementUseCase> bulk_settle, base::HandlerWrapperPtr auth,
    base::log::LoggerPtr logger = nullptr);

// The bound object "SettlementController".
shell::BoundObject BindSettlementController(std::shared_ptr<SettlementController> controller);

}  // namespace tolvia::adapters::controller
