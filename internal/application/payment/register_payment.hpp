#pragma once
// Registering one monthly-fee payment, and the helpers every registration use
// case of the ledger shares (payment creation, community name, receipt
// notification, batch identifiers).
//
// The payment is stored confirmed under the batch "PAGO-UNICO"; the receipt is
// then e-mailed inside the same call on a best-effort basis: no trouble with
// it ever reaches the caller.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/application/payment/receipt_deps.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/submission.hpp"

namespace tolvia::application::ports {
struct ReceiptData;
}  // namespace tolvia::application::ports

namespace tolvia::application::payment {

struct OneMonthFound;
struct Reservation;
struct SubmissionOfPress;

// The batch identifier of payments registered one by one.
inline constexpr std::string_view kSinglePaymentBatchID = "PAGO-UNICO";
// The community name on receipts when the community cannot be read.
inline constexpr std::string_view kFallbackTenantName = "Su Comunidad";

// Fixed errors of the registration use cases, compared with base::Is.
const base::Error& ErrAmountNotPositive();      // "payment amount must be greater than zero"
const base::Error& ErrInvalidMonthPaid();       // "month paid must be in YYYY-MM format"
const base::Error& ErrMonthAlreadyRegistered();  // "month already has a registered payment"
const base::Error& ErrNoPaymentRepository();    // "payment repository not configured"
const base::Error& ErrResidenceNotFound();      // "residence not found"

struct RegisterPaymentInput {
  std::string tenant_id;
  std::string house_id;
  std::int64_t amount = 0;  // cents
  std::string month_paid;   // "YYYY-MM"
  base::Time date_logged{};  // zero: the moment of registration
  std::string created_by;
  std::string description;  // replaces the default when not empty
  // The form's submission key: the random part of the payment's identifier is
  // derived from it, and a press again finds the payment an earlier press of
  // the same form stored; a press with other data is refused. None: a random
  // identifier.
  std::optional<domain::entity::SubmissionKey> submission;
};

class RegisterPaymentUseCase {
 public:
  virtual ~RegisterPaymentUseCase();
  virtual base::Result<domain::entity::Payment> Execute(const base::Context& ctx,
                                                        const RegisterPaymentInput& in) = 0;
};

class RegisterPayment final : public RegisterPaymentUseCase {
 public:
  // See ReceiptDeps for what may be absent.
  explicit RegisterPayment(ReceiptDeps deps);

  // In order, the first failure ending the call with nothing stored: amount
  // above zero; a strict "YYYY-MM" month; no stored payment of the house (as
  // received) and month, whatever its status; the confirmed payment (house
  // normalised); the residence of that house in the community (both stored
  // payment and residence read together, with the community's name for the
  // receipt, and the submission's reservation of a keyed press, all read
  // and reserved together); the reservation's answer; the store's
  // conditional create. Then the receipt, from what was read. With a
  // submission key, a month that already holds the payment this very
  // submission makes (same identifier) answers that payment as stored, or,
  // holding other data, ErrSubmissionChanged. Its receipt goes once per
  // payment, by the submission's claim (ClaimsReceipt), and never for a
  // payment no longer confirmed.
  base::Result<domain::entity::Payment> Execute(const base::Context& ctx,
                                                const RegisterPaymentInput& in) override;

 private:
  void SendReceipt(const base::Context& ctx, const domain::entity::Payment& payment,
                   const domain::entity::Residence& home, std::string tenant_name);
  // The answer for the stored payment of the press (`written_now`: its own
  // write stored it; else an earlier press of its submission did, and the
  // stored payment must say what the press says), with its receipt when the
  // press claims it.
  base::Result<domain::entity::Payment> Answered(const base::Context& ctx, const RegisterPaymentInput& in,
                                                 const std::optional<SubmissionOfPress>& press,
                                                 const Reservation& reservation, domain::entity::Payment stored,
                                                 OneMonthFound& found, bool written_now);
  // The payment `in` makes, its identifier derived from the submission's seed.
  base::Result<domain::entity::Payment> NewPaymentOf(const RegisterPaymentInput& in,
                                                     const domain::entity::SubmissionSeed* seed) const;

  ReceiptDeps deps_;
};

std::shared_ptr<RegisterPayment> NewRegisterPayment(ReceiptDeps deps);

// ---- Shared by the registration use cases --------------------------------------

// A new payment (dated `date` in UTC, whole seconds, or now when `date` is the
// zero time), confirmed at once, with `batch_id` when not empty. The
// constructor's errors pass unchanged. Stores nothing.
base::Result<domain::entity::Payment> CreateAndConfirmPayment(
    std::string_view tenant_id, std::string_view house_id, std::int64_t amount_cents,
    std::string_view month_paid, std::string_view batch_id, base::Time date,
    std::string_view created_by);

// What a one-month registration (a payment or a settled month) finds before
// it stores, read at the same time: whether the house (as received) has a
// payment of the month in any status, the residence of the house the payment
// is for (normalised), and the community's name for its receipt.
struct OneMonthFound {
  // No stored payment of the month: ok; ErrMonthAlreadyRegistered, or the
  // failed lookup unchanged.
  base::Status month_open;
  // The month's stored payment, when it has one.
  std::optional<domain::entity::Payment> month_payment;
  // The residence of the payment's house: ok; none: ErrResidenceNotFound();
  // a failed lookup unchanged; without a repository ErrNoPaymentRepository().
  base::Status residence_found;
  std::optional<domain::entity::Residence> residence;
  // FetchTenantName's answer; empty unless asked.
  std::string tenant_name;
};

// The reads of OneMonthFound, all in flight together, waiting for all. The
// residence is read only for a payment that was built (`payment` not null);
// the name only when `with_name`. Stores nothing. Checks neither the month's
// format nor the repository: the caller does that before (ErrInvalidMonthPaid,
// ErrNoPaymentRepository).
OneMonthFound FindForOneMonth(const base::Context& ctx, domain::repository::PaymentRepository& payments,
                              domain::repository::ResidenceRepository* residences,
                              domain::repository::TenantRepository* tenants, std::string_view tenant_id,
                              std::string_view house_id, std::string_view month_paid,
                              const domain::entity::Payment* payment, bool with_name);

// The receipt of `payment` for the residence `home` of the community named
// `tenant_name`: house, owner, month, paid at = the payment's date, payment
// identifier and description. The amount and is_settled are left for the
// caller to set.
ports::ReceiptData ReceiptFor(std::string tenant_name, const domain::entity::Payment& payment,
                              const domain::entity::Residence& home);
// The same with the community's name read by FetchTenantName.
ports::ReceiptData ReceiptOf(const base::Context& ctx,
                             domain::repository::TenantRepository* tenant_repo,
                             const domain::entity::Payment& payment,
                             const domain::entity::Residence& home);

// The community's name; "Su Comunidad" without a repository, when the lookup
// fails or finds nothing. A stored empty name answers "". Never fails.
std::string FetchTenantName(const base::Context& ctx, domain::repository::TenantRepository* tenant_repo,
                            std::string_view tenant_id);

// Records that a receipt went out: a "receipt" notification on "email", marked
// sent, handed to the repository (its answer ignored). Nothing without a
// repository or when the notification is refused (an empty part).
void PersistReceiptNotification(const base::Context& ctx,
                                domain::repository::NotificationRepository* notification_repo,
                                std::string_view tenant_id, std::string_view house_id,
                                std::string_view recipient);

// "LOTE-<YYMM>-<YYMM>-<4 hex digits>" from two bytes of the cryptographic
// random source (both zero when it fails).
std::string GenerateBatchID(std::string_view first_month, std::string_view last_month);

// "2024-03" -> "2403"; a text that does not split into two parts at "-" is
// answered unchanged.
std::string MonthToYYMM(std::string_view month);

}  // namespace tolvia::application::payment
