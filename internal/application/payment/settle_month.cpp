/*
 * Stores a zero-amount settled payment for a house and month, and sends the receipts that go with
 * it. Execute checks the input, builds the payment, reads the month and the residence, creates the
 * payment and only then posts its receipt, so a receipt follows a stored payment. The bulk path
 * stores nothing: SendConsolidatedReceipts looks up one residence and hands over to
 * SendHouseReceipts, which builds one receipt per house and posts them together. The paths share
 * only the dependencies in deps_, some of which may be absent.
 */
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

SettlePayment::SettlePayment(ReceiptDeps deps) : deps_(std::move(deps)) {}

base::Result<entity::Payment> SettlePayment::Execute(const base::Context& ctx,
                                                     const SettlePaymentInput& in) {
  // Only an empty reason is refused; one made of spaces passes and is stored as it is.
  if (in.description.empty()) return base::Fail(ErrSettlementDescriptionRequired());
  if (!base::ParseMonthKey(in.month_paid)) return base::Fail(ErrInvalidMonthPaid());
  if (!deps_.payments) return base::Fail(ErrNoPaymentRepository());

  // Built before the reads, refused after the month's answer (as in
  // RegisterPayment): the month and the residence are read together.
  auto payment = entity::NewSettledPayment(in.tenant_id, in.house_id, in.month_paid, in.description, in.created_by);
  // When the payment could not be built, null is passed and the reads still go ahead, so that a
  // month already taken can be reported first. House "#-" in a free month passes the month check
  // and then fails with the build's own error, "house id cannot be empty".
  OneMonthFound found = FindForOneMonth(ctx, *deps_.payments, deps_.residences.get(), deps_.tenants.get(),
                                        in.tenant_id, in.house_id, in.month_paid, payment ? &*payment : nullptr,
                                        deps_.sender != nullptr);
  TOLVIA_TRY(found.month_open);
  if (!payment) return base::Fail(payment.error());
  // This must come before the receipt below, which dereferences found.residence.
  TOLVIA_TRY(found.residence_found);
  // The last step that can fail the call: once the payment is stored, the outcome of the receipt
  // does not reach the caller.
  TOLVIA_TRY(deps_.payments->Create(ctx, *payment));
  auto [receipt_ctx, done] = ReceiptContext(ctx);
  // A settled receipt that cannot be sent is not logged.
  SendPaymentReceiptTo(receipt_ctx, ReceiptPost(deps_.sender, deps_.notifications), *found.residence,
                       std::move(found.tenant_name), *payment, domain::vo::MoneyFromCents(0), true, "");
  // Called only after the send has returned, because the send runs under receipt_ctx.
  done();
  return std::move(*payment);
}

// Unlike Execute, which passes on what it has already read, this hands over the repositories so
// that the residence and the community's name are looked up for the payment.
void SettlePayment::SendReceipt(const base::Context& ctx, const entity::Payment& payment) {
  // A settled receipt that cannot be sent is not logged.
  SendPaymentReceipt(ctx, ReceiptPost(deps_.sender, deps_.notifications), deps_.residences.get(),
                     deps_.tenants.get(), payment, domain::vo::MoneyFromCents(0), true, "");
}

namespace {

// The consolidated settled receipt of one house's payments (the house of the
// first): months ascending with their identifiers, total = the number of
// months x the residence's fee, paid at = now.
ReceiptPost::Consolidated SettledReceipt(std::string tenant_name, const std::vector<entity::Payment>& payments,
                                         const entity::Residence& home) {
  // Needs at least one payment; SendHouseReceipts drops empty houses before calling.
  const entity::Payment& first = payments.front();
  std::vector<const entity::Payment*> by_month;
  by_month.reserve(payments.size());
  for (const auto& p : payments) by_month.push_back(&p);
  // Pointers are sorted, so the caller's list keeps its order. "YYYY-MM" text sorts by date, and
  // payments of an equal month stay in the order given.
  std::stable_sort(by_month.begin(), by_month.end(),
                   [](const entity::Payment* a, const entity::Payment* b) {
                     return a->MonthPaid() < b->MonthPaid();
                   });

  ports::ConsolidatedReceiptData data;
  data.tenant_name = std::move(tenant_name);
  data.house_id = first.HouseID();
  data.owner_name = home.OwnerName();
  for (const entity::Payment* p : by_month) {
    data.months.push_back(p->MonthPaid());
    data.payment_ids.push_back(p->PaymentID());
  }
  // Settled payments carry amount 0, so the total comes from the fee: three payments at a fee of
  // 4500 cents give 13500. Payments are counted, not distinct months.
  data.total_amount = domain::vo::MoneyFromCents(static_cast<std::int64_t>(payments.size()) *
                                                 home.MonthlyFee().Cents());
  data.paid_at = base::Now();
  data.is_settled = true;
  return {first.TenantID(), first.HouseID(), {home.ContactEmail(), std::move(data)}};
}

}  // namespace

void SettlePayment::SendConsolidatedReceipts(const base::Context& ctx,
                                             const std::vector<entity::Payment>& payments) {
  if (!deps_.sender || !deps_.residences || payments.empty()) return;
  const entity::Payment& first = payments.front();
  auto residence = deps_.residences->FindByID(ctx, first.TenantID(), first.HouseID());
  // A failed read and an unknown house both end here without a word to the caller.
  if (!residence || !residence->has_value()) return;
  SendHouseReceipts(ctx, {SettledHouse{payments, std::move(**residence)}});
}

void SettlePayment::SendHouseReceipts(const base::Context& ctx, const std::vector<SettledHouse>& houses) {
  if (!deps_.sender) return;
  // These point into the caller's list, which outlives the call. Dropping empty houses first is
  // what makes both front() calls below valid.
  std::vector<const SettledHouse*> due;
  for (const auto& h : houses) {
    if (!h.payments.empty()) due.push_back(&h);
  }
  if (due.empty()) return;
  const std::string tenant_name = FetchTenantName(ctx, deps_.tenants.get(), due.front()->payments.front().TenantID());
  std::vector<ReceiptPost::Consolidated> receipts;
  receipts.reserve(due.size());
  for (const SettledHouse* h : due) receipts.push_back(SettledReceipt(tenant_name, h->payments, h->residence));
  // A settled receipt that cannot be sent is not logged.
  ReceiptPost(deps_.sender, deps_.notifications).SendConsolidated(ctx, receipts, "");
}

std::shared_ptr<SettlePayment> NewSettlePayment(ReceiptDeps deps) {
  return std::make_shared<SettlePayment>(std::move(deps));
}

}  // namespace tolvia::application::payment
