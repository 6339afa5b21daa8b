/*
 * Answers a request for one house's payments by passing both ids to the repository and returning
 * its result untouched, so the order of the list is whatever the repository gives.
 */
#include "internal/application/payment/payment_history.hpp"

#include "internal/application/payment/register_payment.hpp"
#include "internal/domain/repository/payment_repository.hpp"

namespace tolvia::application::payment {

GetPaymentHistoryUseCase::~GetPaymentHistoryUseCase() = default;

base::Result<std::vector<domain::entity::Payment>> GetPaymentHistory::Execute(
    const base::Context& ctx, const PaymentHistoryInput& in) {
  // A null repository becomes an error result here, before the pointer is used.
  if (!repo_) return base::Fail(ErrNoPaymentRepository());
  return repo_->FindByResidence(ctx, in.tenant_id, in.house_id);
}

std::shared_ptr<GetPaymentHistory> NewGetPaymentHistory(
    std::shared_ptr<domain::repository::PaymentRepository> repo) {
  return std::make_shared<GetPaymentHistory>(std::move(repo));
}

}  // namespace tolvia::application::payment
