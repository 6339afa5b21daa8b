#pragma once
// Moving a confirmed or cancelled payment of the active community back to
// "pending". The move is one conditional write on the stored payment, so a
// payment whose stored status changed in the meantime is refused, never
// overwritten.

#include <memory>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::domain::repository {
class PaymentRepository;
}

namespace tolvia::application::payment {

const base::Error& ErrPaymentNotFound();          // "payment not found" (not found)
const base::Error& ErrPaymentNotRevertible();     // "payment cannot be reverted to pending" (conflict)

struct RevertPaymentToPendingInput {
  std::string tenant_id;
  std::string payment_id;
};

class RevertPaymentToPendingUseCase {
 public:
  virtual ~RevertPaymentToPendingUseCase();
  virtual base::Status Execute(const base::Context& ctx, const RevertPaymentToPendingInput& in) = 0;
};

class RevertPaymentToPending final : public RevertPaymentToPendingUseCase {
 public:
  explicit RevertPaymentToPending(std::shared_ptr<domain::repository::PaymentRepository> repo)
      : repo_(std::move(repo)) {}

  // The payment by identifier (the store's error unchanged; none:
  // ErrPaymentNotFound()); of another community: the same ErrPaymentNotFound();
  // a status other than "confirmed" or "cancelled": ErrPaymentNotRevertible().
  // Then the store's conditional revert, whose refusal (the stored payment is
  // no longer this one, confirmed or cancelled) passes as the store's conflict
  // text "dynamodb: conflict: payment cannot be reverted to pending".
  base::Status Execute(const base::Context& ctx, const RevertPaymentToPendingInput& in) override;

 private:
  std::shared_ptr<domain::repository::PaymentRepository> repo_;
};

std::shared_ptr<RevertPaymentToPending> NewRevertPaymentToPending(
    std::shared_ptr<domain::repository::PaymentRepository> repo);

}  // namespace tolvia::application::payment
