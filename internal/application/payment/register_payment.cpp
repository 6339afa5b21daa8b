/*
 * Registers one monthly-fee payment for a house and e-mails its receipt. Execute checks the input,
 * builds the confirmed payment in memory, then reads the month, the residence and the community's
 * name while the submission's key is being reserved, and writes last. The reads and the
 * reservation meet in OneMonthFound and Reservation, which later steps consult in a fixed order to
 * decide which error wins and what must be handed back. Answered closes each successful path,
 * whether this call stored the payment or an earlier press did. The free functions after the class
 * build payments, receipts and batch identifiers for other registrations too.
 */
#include "internal/application/payment/register_payment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "internal/application/payment/parallel.hpp"
#include "internal/application/payment/receipts.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/base/log.hpp"
#include "internal/base/random.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/notification.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/notification_repository.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/submission_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;
namespace repository = domain::repository;

TOLVIA_DEFINE_ERROR(ErrAmountNotPositive, base::Invalid("amountCents"), "payment amount must be greater than zero")

TOLVIA_DEFINE_ERROR(ErrInvalidMonthPaid, base::Invalid("monthPaid"), "month paid must be in YYYY-MM format")

TOLVIA_DEFINE_ERROR(ErrMonthAlreadyRegistered, base::Conflict("monthPaid"), "month already has a registered payment")

TOLVIA_DEFINE_ERROR(ErrNoPaymentRepository, base::Unavailable(), "payment repository not configured")

TOLVIA_DEFINE_ERROR(ErrResidenceNotFound, base::NotFound(), "residence not found")

RegisterPaymentUseCase::~RegisterPaymentUseCase() = default;

namespace {

// The stored payment of this very submission says what the press says: its
// house and month are in the identifier; the amount, the description and the
// creator, and the day when the press gives one (a press without one takes
// the moment it was made).
bool SamePayment(const entity::Payment& stored, const RegisterPaymentInput& in) {
  // A press without a description compares equal to whatever is stored, because the stored text
  // may be the constructor's default, which the press cannot know.
  const std::string description = in.description.empty() ? stored.Description() : in.description;
  // Dates are compared by UTC day: a payment stored at 2024-03-05 15:30 matches a press dated
  // 2024-03-05 00:00, but not one dated 2024-03-06.
  return stored.Amount() == domain::vo::MoneyFromCents(in.amount) && stored.Description() == description &&
         stored.CreatedBy() == in.created_by &&
         (base::IsZero(in.date_logged) || std::chrono::floor<std::chrono::days>(stored.DateLogged()) ==
                                              std::chrono::floor<std::chrono::days>(in.date_logged));
}

}  // namespace

RegisterPayment::RegisterPayment(ReceiptDeps deps) : deps_(std::move(deps)) {}

// Nothing is reserved or written until the input checks have passed. After that, each early return
// has to settle the reservation according to what is known about the payment: withdrawn before a
// write, released once the payment is known not to be stored, and with just the claim given back
// while that is in doubt.
base::Result<entity::Payment> RegisterPayment::Execute(const base::Context& ctx,
                                                       const RegisterPaymentInput& in) {
  // The order decides the answer when several inputs are bad: an amount of -100 with the month
  // "bad" reports the amount.
  if (in.amount <= 0) return base::Fail(ErrAmountNotPositive());
  TOLVIA_TRY(domain::vo::CheckAmountLimit(in.amount));
  TOLVIA_TRY(domain::vo::CheckTextSize("Descripción", in.description, domain::vo::kShortTextKB));
  // FindForOneMonth does not check the format itself, so a malformed month has to stop here.
  if (!base::ParseMonthKey(in.month_paid)) return base::Fail(ErrInvalidMonthPaid());
  // The repository is dereferenced below, both for the reads and for the write, so its absence
  // must be answered first.
  if (!deps_.payments) return base::Fail(ErrNoPaymentRepository());
  // Without a submission key press stays empty, and the payment then keeps its random identifier.
  TOLVIA_TRY_ASSIGN(auto press, SubmissionOf(deps_.submissions.get(), in.submission, "RegisterPayment", in.tenant_id,
                                             in.created_by));

  // The payment is built before the reads (it needs none) so that the
  // residence of its house is read together with the month, and the
  // submission's key reserved for it at the same time; its own refusal is
  // answered after the month's, as if built after it.
  auto payment = NewPaymentOf(in, press ? &press->seed : nullptr);
  // The tasks below write into these two objects by reference, one object per task, so they need
  // no lock between them but must outlive RunTogether.
  OneMonthFound found;
  Reservation reservation;
  std::vector<std::function<void()>> before_write;
  before_write.push_back([&] {
    found = FindForOneMonth(ctx, *deps_.payments, deps_.residences.get(), deps_.tenants.get(), in.tenant_id,
                            in.house_id, in.month_paid, payment ? &*payment : nullptr, deps_.sender != nullptr);
  });
  // The reservation is made under the payment's identifier, so it needs a payment that was built.
  // An unkeyed press leaves reservation at its default, which passes the check on reserved further
  // down.
  if (payment && press) before_write.push_back([&] { reservation = ReserveSubmission(ctx, press, payment->PaymentID()); });
  RunTogether(before_write, "one-month read failed");
  // With a submission key, a month that already holds the payment this very
  // submission makes was stored by an earlier press.
  if (press && payment && found.month_payment && found.month_payment->PaymentID() == payment->PaymentID()) {
    // This return comes before the month and residence checks: the month is taken by the very
    // payment being asked for, so a repeated press gets that payment instead of a conflict.
    // Nothing is written.
    return Answered(ctx, in, press, reservation, std::move(*found.month_payment), found, false);
  }
  // Refused before writing: what the reservation took goes back.
  auto refused = [&](const base::Error& error) {
    // Without a built payment no reservation was attempted, and there is no identifier to withdraw
    // it by.
    if (payment) WithdrawReservation(ctx, press, reservation, payment->PaymentID());
    return base::Fail(error);
  };
  // The month's error outranks the payment's, and that one the residence's, although the reads ran
  // side by side. A taken month is thus reported even when the residence is missing as well.
  if (!found.month_open) return refused(found.month_open.error());
  if (!payment) return base::Fail(payment.error());
  if (!found.residence_found) return refused(found.residence_found.error());
  // Checked after the month and the residence, so their errors hide a failed reservation.
  if (!reservation.reserved) {
    GiveBackClaim(ctx, press, reservation, payment->PaymentID());
    return base::Fail(reservation.reserved.error());
  }

  // The earlier read does not guarantee that the month is still free: another registration may
  // have stored in between, or the house was looked up as "A-12" while the payment is stored under
  // "A12". The store's own refusal settles both.
  if (auto created = deps_.payments->Create(ctx, *payment); !created) {
    const repository::WriteFate fate = repository::FateOf(created.error());
    // The submission is released when the payment is certain not to be stored. With an unknown
    // outcome the write may still have landed, so just the claim is given back.
    if (fate == repository::WriteFate::kNotStored) ReleaseSubmission(ctx, press, reservation, payment->PaymentID());
    if (fate == repository::WriteFate::kUnknown) GiveBackClaim(ctx, press, reservation, payment->PaymentID());
    // Without a key there is no earlier press to recognise, and a fate other than a refusal leaves
    // nothing to look up. The store's error goes out unchanged.
    if (!press || fate != repository::WriteFate::kRefused) return base::Fail(created.error());
    // Refused: by this submission's own payment, stored meanwhile by an
    // earlier press whose write was carried out late, or by another's.
    auto stored = deps_.payments->FindByResidenceAndMonth(ctx, in.tenant_id, in.house_id, in.month_paid);
    // The identifier is derived from the submission's seed, so an equal one means that the same
    // form stored this payment.
    if (stored && stored->has_value() && (*stored)->PaymentID() == payment->PaymentID()) {
      return Answered(ctx, in, press, reservation, std::move(**stored), found, false);
    }
    // The month belongs to another payment, so this submission's own was not stored and its key
    // can be released.
    if (stored && stored->has_value()) {
      ReleaseSubmission(ctx, press, reservation, payment->PaymentID());
    } else {
      // The second lookup failed or found nothing, so who holds the month is not known. The
      // outcome stays open and the reservation is not released.
      GiveBackClaim(ctx, press, reservation, payment->PaymentID());
    }
    return base::Fail(created.error());
  }
  return Answered(ctx, in, press, reservation, std::move(*payment), found, true);
}

// Reached from three places: the month read, the lookup after a refused write, and a successful
// write. The first two pass written_now as false, which turns on the comparison with the press.
base::Result<entity::Payment> RegisterPayment::Answered(const base::Context& ctx, const RegisterPaymentInput& in,
                                                        const std::optional<SubmissionOfPress>& press,
                                                        const Reservation& reservation, entity::Payment stored,
                                                        OneMonthFound& found, bool written_now) {
  if (!written_now && !SamePayment(stored, in)) {
    // The claim goes back because this press will not send the receipt.
    GiveBackClaim(ctx, press, reservation, stored.PaymentID());
    return base::Fail(repository::ErrSubmissionChanged());
  }
  // A payment found stored after the call's time ran out still gets its receipt.
  auto [receipt_ctx, done] = ReceiptContext(ctx);
  // A payment found from an earlier press may have changed status since, so the stored status is
  // read rather than assumed.
  const bool confirmed = stored.Status() == entity::kPaymentStatusConfirmed;
  // A repeated press gets here before the residence check, so the residence may be absent. The
  // next line dereferences it, so a claim must not be granted when this condition is false.
  if (ClaimsReceipt(receipt_ctx, press, reservation, stored.PaymentID(), confirmed && found.residence.has_value(), written_now)) {
    SendReceipt(receipt_ctx, stored, *found.residence, std::move(found.tenant_name));
  }
  // Called once the receipt work is over, because receipt_ctx is in use until then.
  done();
  return stored;
}

// The seeded identifier is applied last, to the finished payment. The same seed has to give the
// same identifier on each press, since Execute recognises a repeat by comparing identifiers.
base::Result<entity::Payment> RegisterPayment::NewPaymentOf(const RegisterPaymentInput& in,
                                                            const entity::SubmissionSeed* seed) const {
  TOLVIA_TRY_ASSIGN(auto payment, CreateAndConfirmPayment(in.tenant_id, in.house_id, in.amount, in.month_paid,
                                                          kSinglePaymentBatchID, in.date_logged, in.created_by));
  // An empty description leaves the text the constructor chose.
  if (!in.description.empty()) payment.WithDescription(in.description);
  if (!seed) return payment;
  return entity::WithSeededID(payment, *seed);
}

// The amount and the settled flag (false here) are passed separately because ReceiptFor does not
// fill them. The closing text is the log message for a failed send.
void RegisterPayment::SendReceipt(const base::Context& ctx, const entity::Payment& payment,
                                  const entity::Residence& home, std::string tenant_name) {
  SendPaymentReceiptTo(ctx, ReceiptPost(deps_.sender, deps_.notifications), home, std::move(tenant_name), payment,
                       payment.Amount(), false, "failed to send receipt via SQS");
}

std::shared_ptr<RegisterPayment> NewRegisterPayment(ReceiptDeps deps) {
  return std::make_shared<RegisterPayment>(std::move(deps));
}

// ---- Shared helpers --------------------------------------------------------------

base::Result<entity::Payment> CreateAndConfirmPayment(std::string_view tenant_id,
                                                      std::string_view house_id,
                                                      std::int64_t amount_cents,
                                                      std::string_view month_paid,
                                                      std::string_view batch_id, base::Time date,
                                                      std::string_view created_by) {
  const auto amount = domain::vo::MoneyFromCents(amount_cents);
  // A zero date picks the constructor that dates the payment itself; passing the zero time on
  // would store it as a real date.
  TOLVIA_TRY_ASSIGN(auto payment, base::IsZero(date)
                                      ? entity::NewPayment(tenant_id, house_id, amount, month_paid, created_by)
                                      : entity::NewPaymentWithDate(tenant_id, house_id, amount, month_paid, date,
                                                                   created_by));
  TOLVIA_TRY(payment.Confirm());
  if (!batch_id.empty()) payment.WithBatchID(std::string(batch_id));
  return payment;
}

// Each task fills its own fields of found, so they can run at the same time without a lock.
OneMonthFound FindForOneMonth(const base::Context& ctx, domain::repository::PaymentRepository& payments,
                              domain::repository::ResidenceRepository* residences,
                              domain::repository::TenantRepository* tenants, std::string_view tenant_id,
                              std::string_view house_id, std::string_view month_paid,
                              const entity::Payment* payment, bool with_name) {
  OneMonthFound found;
  // A read that never answers (a fault) leaves its part refused.
  found.month_open = base::Fail(ErrNoPaymentRepository());
  // Also the answer that remains when the residence is not read at all, for want of a payment or
  // of a repository.
  found.residence_found = base::Fail(ErrNoPaymentRepository());
  std::vector<std::function<void()>> reads;
  reads.push_back([&] {
    auto existing = payments.FindByResidenceAndMonth(ctx, tenant_id, house_id, month_paid);
    if (!existing) {
      found.month_open = base::Fail(existing.error());
    } else if (existing->has_value()) {
      // The stored payment is kept beside the refusal so that Execute can tell a repeated press
      // from a real conflict.
      found.month_payment = std::move(**existing);
      found.month_open = base::Fail(ErrMonthAlreadyRegistered());
    } else {
      found.month_open = base::Ok();
    }
  });
  // The house comes from the built payment, not from the request: "A-12" is looked up here as
  // "A12", while the month's lookup above uses the text as received.
  if (payment && residences) {
    const std::string house = payment->HouseID();
    const std::string tenant = payment->TenantID();
    reads.push_back([&found, &ctx, residences, house, tenant] {
      auto home = residences->FindByID(ctx, tenant, house);
      if (!home) {
        found.residence_found = base::Fail(home.error());
      } else if (!home->has_value()) {
        found.residence_found = base::Fail(ErrResidenceNotFound());
      } else {
        found.residence = std::move(**home);
        found.residence_found = base::Ok();
      }
    });
  }
  if (payment && with_name) {
    reads.push_back([&] { found.tenant_name = FetchTenantName(ctx, tenants, payment->TenantID()); });
  }
  // The tasks hold references to found and to the arguments, so they must be finished before this
  // function returns.
  RunTogether(reads, "one-month read failed");
  return found;
}

ports::ReceiptData ReceiptFor(std::string tenant_name, const entity::Payment& payment,
                              const entity::Residence& home) {
  ports::ReceiptData data;
  data.tenant_name = std::move(tenant_name);
  data.house_id = payment.HouseID();
  data.owner_name = home.OwnerName();
  data.month_paid = payment.MonthPaid();
  data.paid_at = payment.DateLogged();
  data.payment_id = payment.PaymentID();
  data.description = payment.Description();
  return data;
}

ports::ReceiptData ReceiptOf(const base::Context& ctx,
                             domain::repository::TenantRepository* tenant_repo,
                             const entity::Payment& payment, const entity::Residence& home) {
  return ReceiptFor(FetchTenantName(ctx, tenant_repo, payment.TenantID()), payment, home);
}

std::string FetchTenantName(const base::Context& ctx, domain::repository::TenantRepository* tenant_repo,
                            std::string_view tenant_id) {
  if (!tenant_repo) return std::string(kFallbackTenantName);
  auto tenant = tenant_repo->FindByID(ctx, tenant_id);
  // A failed lookup and a missing community give the same fallback, so the caller cannot tell them
  // apart and the receipt still goes out.
  if (!tenant || !tenant->has_value()) return std::string(kFallbackTenantName);
  return (*tenant)->Name();
}

void PersistReceiptNotification(const base::Context& ctx,
                                domain::repository::NotificationRepository* notification_repo,
                                std::string_view tenant_id, std::string_view house_id,
                                std::string_view recipient) {
  if (!notification_repo) return;
  auto notification = entity::NewNotification(tenant_id, house_id, "receipt", "email", recipient);
  if (!notification) return;
  // Marked before Create so that the record is stored as sent in a single write.
  notification->MarkSent();
  (void)notification_repo->Create(ctx, *notification);  // the receipt record is best effort
}

std::string GenerateBatchID(std::string_view first_month, std::string_view last_month) {
  unsigned int suffix = 0;
  if (auto bytes = base::RandomBytes(2); bytes && bytes->size() == 2) {
    // The first byte is the high one: 0x0a and 0xf3 give 0x0af3, printed as "0af3". The casts
    // widen each byte as a value from 0 to 255, so a high byte cannot turn negative and spoil the
    // other half.
    suffix = (static_cast<unsigned char>((*bytes)[0]) << 8) | static_cast<unsigned char>((*bytes)[1]);
  }
  return fmt::format("LOTE-{}-{}-{:04x}", MonthToYYMM(first_month), MonthToYYMM(last_month), suffix);
}

std::string MonthToYYMM(std::string_view month) {
  auto parts = base::Split(month, "-");
  if (parts.size() != 2) return std::string(month);
  std::string_view year = parts[0];
  // The min keeps substr from throwing on a year shorter than two characters: "4-03" gives "03".
  return std::string(year.substr(std::min<std::size_t>(2, year.size()))) + std::string(parts[1]);
}

}  // namespace tolvia::application::payment
