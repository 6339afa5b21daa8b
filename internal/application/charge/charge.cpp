/*
 * Registers charges against a residence, lists a house's charges and reverts them, each through a
 * use case that holds shared repositories. Registration builds the charge first, reserves the
 * submission's key while the residence is read, saves, and falls back to the stored charge when
 * the store refuses a repeated press. The receipt comes last and cannot turn a stored charge into
 * a failure. Once a key is reserved, a refusal before the save has to take the reservation back.
 */
#include "internal/application/charge/charge.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "internal/application/payment/parallel.hpp"
#include "internal/application/payment/receipts.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/base/log.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/charge_repository.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/notification_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/submission_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::application::charge {

namespace entity = domain::entity;

const base::Error& ErrResidenceNotFound() {
  static const base::Error err = base::Error::New(base::NotFound(), "residence not found");
  return err;
}
const base::Error& ErrChargeNotFound() {
  static const base::Error err = base::Error::New(base::NotFound(), "charge not found");
  return err;
}
const base::Error& ErrChargeAlreadyReverted() {
  static const base::Error err = base::Error::New(base::Conflict(), "charge is already reverted");
  return err;
}
const base::Error& ErrNoChargeRepository() {
  static const base::Error err = base::Error::New("charge repository not configured");
  return err;
}

RegisterChargeUseCase::~RegisterChargeUseCase() = default;

namespace {

// The stored charge is the one this submission makes (its date aside, which
// a press without one takes from the moment it was made).
bool SameCharge(const entity::Charge& stored, const entity::Charge& made, base::Time date_given) {
  // Status is not compared, so a charge reverted since the first press still counts as the same
  // one. With no date given, presses at 10:00 and 10:01 build different dates and still match.
  return stored.ChargeID() == made.ChargeID() && stored.TenantID() == made.TenantID() &&
         stored.HouseID() == made.HouseID() && stored.Amount() == made.Amount() &&
         stored.Concept() == made.Concept() && stored.CreatedBy() == made.CreatedBy() &&
         (base::IsZero(date_given) || stored.DateLogged() == made.DateLogged());
}

}  // namespace
ListChargesUseCase::~ListChargesUseCase() = default;
RevertChargeUseCase::~RevertChargeUseCase() = default;

std::string ChargeReceiptSubject(std::string_view tenant_name, std::string_view charge_concept) {
  return "Recibo de Cargo — " + std::string(tenant_name) + " — " + std::string(charge_concept);
}

RegisterCharge::RegisterCharge(ChargeRepositoryPtr repo,
                               std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
                               std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                               std::shared_ptr<ports::EmailSender> email_sender,
                               std::shared_ptr<domain::repository::NotificationRepository> notification_repo,
                               ports::ChargeReceiptLayout layout,
                               std::shared_ptr<domain::repository::SubmissionRepository> submissions)
    : repo_(std::move(repo)),
      residence_repo_(std::move(residence_repo)),
      tenant_repo_(std::move(tenant_repo)),
      email_sender_(std::move(email_sender)),
      notification_repo_(std::move(notification_repo)),
      layout_(std::move(layout)),
      submissions_(std::move(submissions)) {}

base::Result<entity::Charge> RegisterCharge::Execute(const base::Context& ctx, const RegisterChargeInput& in) {
  if (!repo_ || !residence_repo_) return base::Fail(ErrNoChargeRepository());
  // The charge needs no read: it is built first, so that the submission's key
  // is reserved for it while the residence is read. Its refusals are answered
  // after the residence's, as if built after it.
  auto charge = entity::NewChargeWithDate(in.tenant_id, in.house_id, domain::vo::MoneyFromCents(in.amount),
                                          in.charge_concept, in.date_logged, in.created_by);
  // An invalid charge gets an empty press instead of an error, so no key is reserved for it and
  // its own refusal is the one answered later.
  auto press = charge ? payment::SubmissionOf(submissions_.get(), in.submission, "RegisterCharge", in.tenant_id,
                                              in.created_by)
                      : base::Result<std::optional<payment::SubmissionOfPress>>(std::nullopt);
  // Has to come before the reservation and the save, since both carry this identifier; one changed
  // in between would leave the reservation naming a charge that is never stored.
  if (charge && press && *press) *charge = entity::WithSeededID(*charge, (*press)->seed);
  const std::optional<payment::SubmissionOfPress> keyed = press ? *press : std::nullopt;
  // Starts as a failure, so if the read never assigns it, the press ends at the first check below
  // instead of using a residence that was not loaded.
  base::Result<std::optional<entity::Residence>> home = base::Fail(ErrNoChargeRepository());
  payment::Reservation reservation;
  std::vector<std::function<void()>> before_write;
  before_write.push_back([&] { home = residence_repo_->FindByID(ctx, in.tenant_id, in.house_id); });
  if (charge && keyed) before_write.push_back([&] { reservation = payment::ReserveSubmission(ctx, keyed, charge->ChargeID()); });
  payment::RunTogether(before_write, "charge read failed");
  // Refused before writing: what the reservation took goes back.
  auto refused = [&](const base::Error& error) {
    // Without a valid charge there is no identifier and nothing was reserved, so there is nothing
    // to withdraw.
    if (charge) payment::WithdrawReservation(ctx, keyed, reservation, charge->ChargeID());
    return base::Fail(error);
  };
  // The order of these checks decides which refusal is answered: an unknown house with an amount
  // of 0 gets "residence not found", not the complaint about the amount.
  if (!home) return refused(home.error());
  if (!home->has_value()) return refused(ErrResidenceNotFound());
  // Plain returns are enough here: a failed charge or press left keyed empty, so no reservation
  // was attempted.
  if (!charge) return base::Fail(charge.error());
  if (!press) return base::Fail(press.error());
  // An unkeyed press never ran the reservation step, so its default-constructed value has to count
  // as reserved to pass.
  if (!reservation.reserved) {
    payment::GiveBackClaim(ctx, keyed, reservation, charge->ChargeID());
    return base::Fail(reservation.reserved.error());
  }
  bool written_now = true;
  if (auto saved = repo_->Save(ctx, *charge); !saved) {
    // The fate decides what is undone. Not stored: the reservation is released. Unknown: only the
    // claim is given back, as the charge may exist after all. Refused with a key: the code goes on
    // to look for the charge already there. Without a key, any failure is simply returned.
    const domain::repository::WriteFate fate = domain::repository::FateOf(saved.error());
    if (fate == domain::repository::WriteFate::kNotStored) payment::ReleaseSubmission(ctx, keyed, reservation, charge->ChargeID());
    if (fate == domain::repository::WriteFate::kUnknown) {
      payment::GiveBackClaim(ctx, keyed, reservation, charge->ChargeID());
    }
    if (!keyed || fate != domain::repository::WriteFate::kRefused) return base::Fail(saved.error());
    // Refused: the identifier, which this very submission's key makes, is
    // taken by the charge an earlier press stored. It is read from the house's
    // own charges (the index by identifier may lag behind that write).
    auto house_charges = repo_->FindByResidence(ctx, charge->TenantID(), charge->HouseID());
    std::optional<entity::Charge> own;
    if (house_charges) {
      auto found = std::find_if(house_charges->begin(), house_charges->end(),
                                [&](const entity::Charge& c) { return c.ChargeID() == charge->ChargeID(); });
      if (found != house_charges->end()) own = std::move(*found);
    }
    // Three endings. The list could not be read: its error is returned. The stored charge has
    // other data, say 2500 cents where this press asks for 3000: ErrSubmissionChanged. No charge
    // of the house has this identifier: the store's original refusal stands.
    if (!own || !SameCharge(*own, *charge, in.date_logged)) {
      payment::GiveBackClaim(ctx, keyed, reservation, charge->ChargeID());
      if (!house_charges) return base::Fail(house_charges.error());
      return base::Fail(own ? domain::repository::ErrSubmissionChanged() : saved.error());
    }
    *charge = std::move(*own);
    written_now = false;
  }
  // A charge found stored after the call's time ran out still gets its receipt.
  auto [receipt_ctx, done] = payment::ReceiptContext(ctx);
  // The status is read from the charge as it was found or saved, so one stored by an earlier press
  // and since reverted is not confirmed and gets no receipt.
  if (payment::ClaimsReceipt(receipt_ctx, keyed, reservation, charge->ChargeID(),
                             charge->Status() == domain::vo::kChargeStatusConfirmed, written_now)) {
    SendReceipt(receipt_ctx, *charge, **home);
  }
  // Must follow SendReceipt, which still works on receipt_ctx.
  done();
  return std::move(*charge);
}

void RegisterCharge::SendReceipt(const base::Context& ctx, const entity::Charge& charge, const entity::Residence& home) {
  if (!email_sender_ || !layout_) return;
  if (home.ContactEmail().empty()) {
    base::log::Default()->Warn("charge receipt skipped: residence has no contact email",
                               {{"houseId", charge.HouseID()}, {"tenantID", charge.TenantID()}});
    return;
  }
  const std::string name = payment::FetchTenantName(ctx, tenant_repo_.get(), charge.TenantID());
  // Filled by position: several neighbours are strings, so a swapped pair would still compile and
  // put a value in the wrong place of the receipt.
  ports::ChargeReceiptData data{name,           home.OwnerName(), charge.HouseID(), charge.ChargeID(),
                                charge.Concept(), charge.Amount(),  charge.DateLogged()};
  const std::string body = layout_(data);
  auto sent = email_sender_->SendReport(ctx, home.ContactEmail(), ChargeReceiptSubject(name, charge.Concept()), body, {});
  // Returning here keeps a notification from being recorded for a receipt that did not go out.
  if (!sent) {
    base::log::Default()->Error("failed to send charge receipt via SQS",
                                {{"error", sent.error()}, {"houseId", charge.HouseID()}});
    return;
  }
  payment::PersistReceiptNotification(ctx, notification_repo_.get(), charge.TenantID(), charge.HouseID(),
                                      home.ContactEmail());
}

base::Result<std::vector<entity::Charge>> ListCharges::Execute(const base::Context& ctx, const ListChargesInput& in) {
  if (!repo_) return base::Fail(ErrNoChargeRepository());
  return repo_->FindByResidence(ctx, in.tenant_id, in.house_id);
}

base::Status RevertCharge::Execute(const base::Context& ctx, const RevertChargeInput& in) {
  if (!repo_) return base::Fail(ErrNoChargeRepository());
  auto found = repo_->FindByID(ctx, in.charge_id);
  if (!found) return base::Fail(found.error());
  // A charge of another community is answered exactly like a missing one, so the caller does not
  // learn that the identifier exists.
  if (!found->has_value() || (*found)->TenantID() != in.tenant_id) return base::Fail(ErrChargeNotFound());
  entity::Charge charge = **found;
  // Runs on a local copy that is never saved and only tests whether the change is allowed. The
  // store does its own revert by identifier, which covers a charge reverted since the read.
  if (!charge.RevertToReverted()) return base::Fail(ErrChargeAlreadyReverted());
  return repo_->Revert(ctx, in.charge_id);
}

std::shared_ptr<RegisterCharge> NewRegisterCharge(
    ChargeRepositoryPtr repo, std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo, std::shared_ptr<ports::EmailSender> email_sender,
    std::shared_ptr<domain::repository::NotificationRepository> notification_repo, ports::ChargeReceiptLayout layout,
    std::shared_ptr<domain::repository::SubmissionRepository> submissions) {
  return std::make_shared<RegisterCharge>(std::move(repo), std::move(residence_repo), std::move(tenant_repo),
                                          std::move(email_sender), std::move(notification_repo), std::move(layout),
                                          std::move(submissions));
}

std::shared_ptr<ListCharges> NewListCharges(ChargeRepositoryPtr repo) { return std::make_shared<ListCharges>(std::move(repo)); }

std::shared_ptr<RevertCharge> NewRevertCharge(ChargeRepositoryPtr repo) {
  return std::make_shared<RevertCharge>(std::move(repo));
}

}  // namespace tolvia::application::charge
