/*
 * Builds the bulk payment, bulk settlement and charge use cases on one set of stores.
 * InitBulkLedger fills three slots of the caller's payment use cases in place and returns two
 * controllers with their stop steps. The caller must set settle_payment before the call if the
 * bulk settlement is to share it.
 */
#include "main/bulk_ledger_wiring.hpp"

#include "internal/application/charge/charge.hpp"
#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/extraordinary_payments.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/application/settlement/bulk_settle.hpp"
#include "internal/infrastructure/sqs/charge_receipt_layout.hpp"

namespace tolvia::main {

namespace controller = adapters::controller;
namespace payment = application::payment;

BulkLedgerWiring InitBulkLedger(const BulkLedgerParts& p, controller::PaymentUseCases& uc) {
  const payment::ReceiptDeps& r = p.receipts;
  auto bulk = payment::NewBulkRegisterPayments(r);
  auto bulk_async = payment::NewBulkRegisterPaymentsAsync(bulk, r.payments, r.residences);
  uc.bulk_register_payments = bulk;
  uc.bulk_register_payments_async = bulk_async;
  uc.register_extraordinary_payments = payment::NewRegisterExtraordinaryPayments(r);

  // The same SettlePayment as the controller's single settlement sends the
  // consolidated receipts of the bulk one.
  auto settle = std::dynamic_pointer_cast<payment::SettlePayment>(uc.settle_payment);
  // The cast gives null for an empty slot and also for a use case of another type. The bulk
  // settlement then gets a SettlePayment of its own, and uc.settle_payment stays as it was.
  if (!settle) settle = payment::NewSettlePayment(r);
  auto bulk_settle = application::settlement::NewBulkSettlePayments(r.payments, r.residences, settle);

  // Copied because the layout outlives this call, while p is only a reference to the caller's
  // parts.
  const base::Zone zone = p.zone;
  application::ports::ChargeReceiptLayout layout = [zone](const application::ports::ChargeReceiptData& d) {
    return infrastructure::sqs::RenderChargeReceiptHTML(d, zone);
  };
  controller::ChargeUseCases charges{
      application::charge::NewRegisterCharge(p.charge_repo, r.residences, r.tenants, r.sender, r.notifications,
                                             layout, r.submissions),
      application::charge::NewRevertCharge(p.charge_repo), application::charge::NewListCharges(p.charge_repo)};

  BulkLedgerWiring w;
  w.charge_controller = controller::NewChargeController(std::move(charges), p.staff_auth);
  w.settlement_controller = controller::NewSettlementController(bulk_settle, p.staff_auth);
  auto settlements = w.settlement_controller;
  w.stop.push_back([settlements] { settlements->Shutdown(); });
  w.stop.push_back([bulk_settle] { bulk_settle->Stop(); });
  w.stop.push_back([bulk_async] { bulk_async->Stop(); });
  return w;
}

}  // namespace tolvia::main
