#pragma once
// Settling (condoning) a month: a payment of amount 0, status "settled" and a
// required reason for a house and month without any payment. The house then
// counts as paid for that month without income. The same use case sends the
// settled receipts: one per settled month here, one consolidated per house for
// the bulk settlement.

#include <memory>
#include <string>
#include <vector>

#include "internal/application/payment/register_payment.hpp"

namespace tolvia::application::payment {

// "description is required for settled payments"
const base::Error& ErrSettlementDescriptionRequired();

struct SettlePaymentInput {
  std::string tenant_id;
  std::string house_id;
  std::string month_paid;   // "YYYY-MM"
  std::string description;  // the reason; required, not trimmed
  std::string created_by;
};

class SettlePaymentUseCase {
 public:
  virtual ~SettlePaymentUseCase();
  virtual base::Result<domain::entity::Payment> Execute(const base::Context& ctx,
                                                        const SettlePaymentInput& in) = 0;
};

class SettlePayment final : public SettlePaymentUseCase {
 public:
  // See ReceiptDeps for what may be absent.
  explicit SettlePayment(ReceiptDeps deps);

  // In order, the first failure ending the call with nothing stored: a
  // reason; a strict "YYYY-MM" month; no stored payment of the house (as
  // received) and month in any status; the settled payment (house normalised);
  // the residence of that house in the community (read together with the
  // month and the community's name); the store's conditional create. Then the
  // settled receipt, from what was read.
  base::Result<domain::entity::Payment> Execute(const base::Context& ctx,
                                                const SettlePaymentInput& in) override;

  // The settled receipt of one payment (amount 0, IsSettled). Silent on every
  // failure; a notification is recorded only after a successful send.
  void SendReceipt(const base::Context& ctx, const domain::entity::Payment& payment);

  // One consolidated settled receipt for payments of one house (the house of
  // the first payment): months ascending with their identifiers, total = the
  // number of months x the residence's current fee, paid at = now. Nothing for
  // an empty list or a house without a residence record.
  void SendConsolidatedReceipts(const base::Context& ctx,
                                const std::vector<domain::entity::Payment>& payments);

  // The payments of one house settled together, with its residence as read
  // for them.
  struct SettledHouse {
    std::vector<domain::entity::Payment> payments;
    domain::entity::Residence residence;
  };
  // The consolidated receipts of several houses of one community whose
  // residences the caller has read: the community's name read once, the
  // receipts handed over together. A house without payments gets none.
  void SendHouseReceipts(const base::Context& ctx, const std::vector<SettledHouse>& houses);

 private:
  ReceiptDeps deps_;
};

std::shared_ptr<SettlePayment> NewSettlePayment(ReceiptDeps deps);

}  // namespace tolvia::application::payment
