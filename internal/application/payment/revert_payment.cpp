#include "internal/application/payment/revert_payment.hpp"

#include "internal/application/payment/register_payment.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/repository/payment_repository.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

TOLVIA_DEFINE_ERROR(ErrPaymentNotFound, base::NotFound(), "payment not found")

TOLVIA_DEFINE_ERROR(ErrPaymentNotRevertible, base::Conflict(), "payment cannot be reverted to pending")

RevertPaymentToPendingUseCase::~RevertPaymentToPendingUseCase() = default;

base::Status RevertPaymentToPending::Execute(const base::Context& ctx,
                                             const RevertPaymentToPendingInput& in) {
  if (!repo_) return base::Fail(ErrNoPaymentRepository());
  TOLVIA_TRY_ASSIGN(auto found, repo_->FindByID(ctx, in.payment_id));
  if (!found.has_value()) return base::Fail(ErrPaymentNotFound());
  entity::Payment& payment = *found;
  // Another community's payment reads as a missing one: its existence is not
  // told across communities.
  if (payment.TenantID() != in.tenant_id) return base::Fail(ErrPaymentNotFound());
  if (payment.Status() != entity::kPaymentStatusConfirmed &&
      payment.Status() != entity::kPaymentStatusCancelled) {
    return base::Fail(ErrPaymentNotRevertible());
  }
  // The stored item decides: the store moves it to pending only while it is
  // still this payment, confirmed or cancelled.
  return repo_->RevertToPending(ctx, payment);
}

std::shared_ptr<RevertPaymentToPending> NewRevertPaymentToPending(
    std::shared_ptr<domain::repository::PaymentRepository> repo) {
  return std::make_shared<RevertPaymentToPending>(std::move(repo));
}

}  // namespace tolvia::application::payment
