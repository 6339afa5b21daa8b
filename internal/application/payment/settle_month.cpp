#include "internal/application/payment/settle_month.hpp"

#include <algorithm>

#include "internal/application/payment/receipts.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

TOLVIA_DEFINE_ERROR(ErrSettlementDescriptionRequired, base::Invalid("description"), "description is required for settled payments")

SettlePaymentUseCase::~SettlePaymentUseCase() = default;

SettlePayment::SettlePayment(PaymentRepositoryPtr repo, ResidenceRepositoryPtr residence_repo,
                             TenantRepositoryPtr tenant_repo, EmailSenderPtr email_sender,
                             NotificationRepositoryPtr notification_repo)
    : repo_(std::move(repo)),
      residence_repo_(std::move(residence_repo)),
      tenant_repo_(std::move(tenant_repo)),
      email_sender_(std::move(email_sender)),
      notification_repo_(std::move(notification_repo)) {}

base::Result<entity::Payment> SettlePayment::Execute(const base::Context& ctx,
                                                     const SettlePaymentInput& in) {
  if (in.description.empty()) return base::Fail(ErrSettlementDescriptionRequired());
  TOLVIA_TRY(CheckMonthOpen(ctx, repo_.get(), in.tenant_id, in.house_id, in.month_paid));

  TOLVIA_TRY_ASSIGN(auto payment, entity::NewSettledPayment(in.tenant_id, in.house_id, in.month_paid, in.description,
                                                            in.created_by));
  TOLVIA_TRY(CheckResidenceExists(ctx, residence_repo_.get(), payment.TenantID(), payment.HouseID()));
  TOLVIA_TRY(repo_->Create(ctx, payment));
  auto [receipt_ctx, done] = ReceiptContext(ctx);
  SendReceipt(receipt_ctx, payment);
  done();
  return payment;
}

void SettlePayment::SendReceipt(const base::Context& ctx, const entity::Payment& payment) {
  // A settled receipt that cannot be sent is not logged.
  SendPaymentReceipt(ctx, ReceiptPost(email_sender_, notification_repo_), residence_repo_.get(), tenant_repo_.get(),
                     payment, domain::vo::MoneyFromCents(0), true, "");
}

void SettlePayment::SendConsolidatedReceipts(const base::Context& ctx,
                                             const std::vector<entity::Payment>& payments) {
  if (!email_sender_ || !residence_repo_ || payments.empty()) return;
  const entity::Payment& first = payments.front();
  auto residence = residence_repo_->FindByID(ctx, first.TenantID(), first.HouseID());
  if (!residence || !residence->has_value()) return;
  const entity::Residence& home = **residence;

  std::vector<const entity::Payment*> by_month;
  by_month.reserve(payments.size());
  for (const auto& p : payments) by_month.push_back(&p);
  std::stable_sort(by_month.begin(), by_month.end(),
                   [](const entity::Payment* a, const entity::Payment* b) {
                     return a->MonthPaid() < b->MonthPaid();
                   });

  ports::ConsolidatedReceiptData data;
  data.tenant_name = FetchTenantName(ctx, tenant_repo_.get(), first.TenantID());
  data.house_id = first.HouseID();
  data.owner_name = home.OwnerName();
  for (const entity::Payment* p : by_month) {
    data.months.push_back(p->MonthPaid());
    data.payment_ids.push_back(p->PaymentID());
  }
  data.total_amount = domain::vo::MoneyFromCents(static_cast<std::int64_t>(payments.size()) *
                                                 home.MonthlyFee().Cents());
  data.paid_at = base::Now();
  data.is_settled = true;

  ReceiptPost(email_sender_, notification_repo_)
      .SendConsolidated(ctx, first.TenantID(), first.HouseID(), home.ContactEmail(), data, "");
}

std::shared_ptr<SettlePayment> NewSettlePayment(PaymentRepositoryPtr repo,
                                                ResidenceRepositoryPtr residence_repo,
                                                TenantRepositoryPtr tenant_repo,
                                                EmailSenderPtr email_sender,
                                                NotificationRepositoryPtr notification_repo) {
  return std::make_shared<SettlePayment>(std::move(repo), std::move(residence_repo),
                                         std::move(tenant_repo), std::move(email_sender),
                                         std::move(notification_repo));
}

}  // namespace tolvia::application::payment
