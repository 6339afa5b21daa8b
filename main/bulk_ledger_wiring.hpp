#pragma once
// The wiring of the ledger's bulk roads: bulk and month-range payments (into
// the payment controller's use cases), bulk settlement with its controller,
// and charges with theirs, plus what the stop hook must end.

#include <functional>
#include <memory>
#include <vector>

#include "internal/adapters/controller/charge_controller.hpp"
#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/adapters/controller/settlement_controller.hpp"
#include "internal/application/payment/receipt_deps.hpp"
#include "internal/base/handler.hpp"
#include "internal/base/time.hpp"

namespace tolvia::domain::repository {
class ChargeRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::main {

struct BulkLedgerParts {
  // The stores and the sender (none without a queue) of every road here.
  application::payment::ReceiptDeps receipts;
  std::shared_ptr<domain::repository::ChargeRepository> charge_repo;  // the ledger's; none: no store
  base::Zone zone = nullptr;                                      // of the dates on receipts
  base::HandlerWrapperPtr staff_auth;                             // admits "admin" and "treasurer"
};

struct BulkLedgerWiring {
  std::shared_ptr<adapters::controller::ChargeController> charge_controller;
  std::shared_ptr<adapters::controller::SettlementController> settlement_controller;
  // Run by the stop hook, in order: cancel the running settlements, then end
  // every background task of these use cases and wait for it.
  std::vector<std::function<void()>> stop;
};

// Adds BulkRegisterPayments, BulkRegisterPaymentsAsync and
// RegisterExtraordinaryPayments to `payment_use_cases` (the controller's
// SettlePayment serves the bulk settlement's receipts) and builds the charge
// use cases on `parts.charge_repo` and both controllers.
BulkLedgerWiring InitBulkLedger(const BulkLedgerParts& parts, adapters::controller::PaymentUseCases& payment_use_cases);

}  // namespace tolvia::main
