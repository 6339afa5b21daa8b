#pragma once
// Every payment of one house, oldest month first.

#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/payment.hpp"

namespace tolvia::domain::repository {
class PaymentRepository;
}

namespace tolvia::application::payment {

struct PaymentHistoryInput {
  std::string tenant_id;
  std::string house_id;  // exactly as received: not normalised
};

class GetPaymentHistoryUseCase {
 public:
  virtual ~GetPaymentHistoryUseCase();
  virtual base::Result<std::vector<domain::entity::Payment>> Execute(
      const base::Context& ctx, const PaymentHistoryInput& in) = 0;
};

class GetPaymentHistory final : public GetPaymentHistoryUseCase {
 public:
  explicit GetPaymentHistory(std::shared_ptr<domain::repository::PaymentRepository> repo)
      : repo_(std::move(repo)) {}

  // The repository's list of the house in its own (month) order; an empty list
  // when there is none; the store's error unchanged.
  base::Result<std::vector<domain::entity::Payment>> Execute(const base::Context& ctx,
                                                             const PaymentHistoryInput& in) override;

 private:
  std::shared_ptr<domain::repository::PaymentRepository> repo_;
};

std::shared_ptr<GetPaymentHistory> NewGetPaymentHistory(
    std::shared_ptr<domain::repository::PaymentRepository> repo);

}  // namespace tolvia::application::payment
