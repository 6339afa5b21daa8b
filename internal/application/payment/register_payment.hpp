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

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/submission.hpp"

namespace tolvia::domain::entity {
class Residence;
}

namespace tolvia::domain::repository {
class NotificationRepository;
class PaymentRepository;
class ResidenceRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::application::ports {
class EmailSender;
struct ReceiptData;
}  // namespace tolvia::application::ports

namespace tolvia::application::payment {

using PaymentRepositoryPtr = std::shared_ptr<domain::repository::PaymentRepository>;
using ResidenceRepositoryPtr = std::shared_ptr<domain::repository::ResidenceRepository>;
using TenantRepositoryPtr = std::shared_ptr<domain::repository::TenantRepository>;
using NotificationRepositoryPtr = std::shared_ptr<domain::repository::NotificationRepository>;
using EmailSenderPtr = std::shared_ptr<ports::EmailSender>;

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
  // the same form stored. None: a random identifier.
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
  // The tenant repository, the sender and the notification repository may be
  // absent; without the sender no receipt is sent.
  RegisterPayment(PaymentRepositoryPtr repo, ResidenceRepositoryPtr residence_repo,
                  TenantRepositoryPtr tenant_repo, EmailSenderPtr email_sender,
                  NotificationRepositoryPtr notification_repo);

  // In order, the first failure ending the call with nothing stored: amount
  // above zero; a strict "YYYY-MM" month; no stored payment of the house (as
  // received) and month, whatever its status; the confirmed payment (house
  // normalised); the residence of that house in the community
  // (CheckResidenceExists); the store's conditional create. Then the receipt.
  // With a submission key, a month that already holds the payment this very
  // submission makes (same identifier) answers that payment as stored, and its
  // receipt goes then: the earlier press that stored it did not get as far.
  base::Result<domain::entity::Payment> Execute(const base::Context& ctx,
                                                const RegisterPaymentInput& in) override;

 private:
  void SendReceipt(const base::Context& ctx, const domain::entity::Payment& payment);
  // The payment `in` makes, its identifier derived from the submission key.
  base::Result<domain::entity::Payment> NewPaymentOf(const RegisterPaymentInput& in) const;
  // The month's stored payment when it is the one `in` makes (then its
  // receipt goes); else the month's refusal.
  base::Result<domain::entity::Payment> OwnStoredPayment(const base::Context& ctx, const RegisterPaymentInput& in,
                                                         domain::entity::Payment stored);

  PaymentRepositoryPtr repo_;
  ResidenceRepositoryPtr residence_repo_;
  TenantRepositoryPtr tenant_repo_;
  EmailSenderPtr email_sender_;
  NotificationRepositoryPtr notification_repo_;
};

std::shared_ptr<RegisterPayment> NewRegisterPayment(PaymentRepositoryPtr repo,
                                                    ResidenceRepositoryPtr residence_repo,
                                                    TenantRepositoryPtr tenant_repo,
                                                    EmailSenderPtr email_sender,
                                                    NotificationRepositoryPtr notification_repo);

// ---- Shared by the registration use cases --------------------------------------

// A new payment (dated `date` in UTC, whole seconds, or now when `date` is the
// zero time), confirmed at once, with `batch_id` when not empty. The
// constructor's errors pass unchanged. Stores nothing.
base::Result<domain::entity::Payment> CreateAndConfirmPayment(
    std::string_view tenant_id, std::string_view house_id, std::int64_t amount_cents,
    std::string_view month_paid, std::string_view batch_id, base::Time date,
    std::string_view created_by);

// The checks of a one-month registration after its own first one, in order,
// the first failure answered: a strict "YYYY-MM" month (ErrInvalidMonthPaid);
// a repository (ErrNoPaymentRepository); no stored payment of the house (as
// received) and month, whatever its status (ErrMonthAlreadyRegistered; a
// failed lookup passes unchanged). Stores nothing.
base::Status CheckMonthOpen(const base::Context& ctx, domain::repository::PaymentRepository* repo,
                            std::string_view tenant_id, std::string_view house_id,
                            std::string_view month_paid);
// The same checks, answering the month's stored payment (none: the month is
// open) instead of refusing it.
base::Result<std::optional<domain::entity::Payment>> MonthPayment(const base::Context& ctx,
                                                                  domain::repository::PaymentRepository* repo,
                                                                  std::string_view tenant_id, std::string_view house_id,
                                                                  std::string_view month_paid);

// Passes when the community has a residence record of `house_id` (the house
// a payment is about to be stored for); none: ErrResidenceNotFound(); a
// failed lookup passes its error unchanged; without a repository
// ErrNoPaymentRepository(). Stores nothing.
base::Status CheckResidenceExists(const base::Context& ctx,
                                  domain::repository::ResidenceRepository* residences,
                                  std::string_view tenant_id, std::string_view house_id);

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
