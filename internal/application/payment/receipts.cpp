/*
 * Decides which press of a submission sends its receipt, then sends receipts and records the
 * accepted ones as notifications. A keyed press gets its submission from SubmissionOf, reserves
 * it, and once its record is stored asks ClaimsReceipt whether to send; when no record comes of
 * it, the reservation goes back through ReleaseSubmission or WithdrawReservation. The claim kept
 * in the submission store is what the presses share. Failures are sorted by FateOf, and an unknown
 * outcome counts as perhaps done, which risks a missing receipt rather than a second one.
 */
#include "internal/application/payment/receipts.hpp"

#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/base/log.hpp"
#include "internal/base/random.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/submission_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::payment {

namespace repository = domain::repository;

std::pair<base::Context, base::CancelFunc> ReceiptContext(const base::Context& call) {
  // A live call keeps its own deadline and cancellation; the cancel function does nothing, so
  // callers can call it in both cases.
  if (!call.Done()) return {call, [] {}};
  return base::WithTimeout(ports::DetachedWithToken(call), kLateReceiptTimeout);
}

base::Result<std::optional<SubmissionOfPress>> SubmissionOf(domain::repository::SubmissionRepository* repo,
                                                           const std::optional<domain::entity::SubmissionKey>& key,
                                                           std::string_view road, std::string_view tenant_id,
                                                           std::string_view created_by) {
  // No key is a success holding nullopt, which the functions below take as nothing to reserve,
  // release or give back.
  if (!key) return std::optional<SubmissionOfPress>();
  // The key alone (with the road, community and creator) names the record:
  // the same key with other content makes the same identifier, or, where the
  // identifier carries the house or month, meets the reservation.
  TOLVIA_TRY_ASSIGN(auto seed, domain::entity::SubmissionSeed::Of(*key, {road, tenant_id, created_by}));
  // Fresh for each call, unlike the identifier from the seed: two presses with one key meet at the
  // same submission but carry different claims, so the store can tell whose claim it holds.
  TOLVIA_TRY_ASSIGN(auto claim, base::RandomBytes(16));
  // The identifier is read from the seed here because the seed is moved into the result below.
  Submission submission{repo, std::string(tenant_id), seed.UUID()};
  return std::optional<SubmissionOfPress>(
      SubmissionOfPress{std::move(submission), std::move(seed), base::HexEncode(claim)});
}

bool Reservation::MayHoldClaim() const {
  // A reservation that succeeded with claim_held false yields false: another press made it. A
  // failed one yields true only when its outcome is unknown, since the write may have landed with
  // this press's claim in it.
  return claim_held || (!reserved && repository::FateOf(reserved.error()) == repository::WriteFate::kUnknown);
}

Reservation ReserveSubmission(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                              std::string_view record_id) {
  if (!press || !press->submission.repo) return {};
  const Submission& s = press->submission;
  auto made = s.repo->ReserveClaiming(ctx, s.tenant_id, s.id, record_id, press->claim);
  // claim_held stays false even if the write may have landed; the kept error lets MayHoldClaim
  // tell that case apart later.
  if (!made) return {base::Fail(made.error()), false};
  return {base::Ok(), *made};
}

void ReleaseSubmission(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                       const Reservation& reservation, std::string_view record_id) {
  if (!press || !press->submission.repo) return;
  const Submission& s = press->submission;
  auto [own_ctx, done] = ReceiptContext(ctx);
  // A reservation left stands for its record only.
  const bool released = static_cast<bool>(s.repo->Release(own_ctx, s.tenant_id, s.id, record_id));
  // Ends this context before GiveBackClaim makes its own, so on a call that has ended the second
  // write gets a full kLateReceiptTimeout and not the remainder of the first.
  done();
  if (!released) GiveBackClaim(ctx, press, reservation, record_id);
}

void WithdrawReservation(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                         const Reservation& reservation, std::string_view record_id) {
  // Without the claim, the reservation may belong to another press of the same key, so it is not
  // released; GiveBackClaim then acts only if this press's own reservation had an unknown outcome.
  if (reservation.claim_held) {
    ReleaseSubmission(ctx, press, reservation, record_id);
  } else {
    GiveBackClaim(ctx, press, reservation, record_id);
  }
}

void GiveBackClaim(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                   const Reservation& reservation, std::string_view record_id) {
  if (!press || !press->submission.repo || !reservation.MayHoldClaim()) return;
  const Submission& s = press->submission;
  auto [own_ctx, done] = ReceiptContext(ctx);
  auto given = s.repo->GiveBackClaim(own_ctx, s.tenant_id, s.id, record_id, press->claim);
  done();
  // A refusal is not logged, being a definite answer from the store. After other failures the
  // claim may still stand, which would stop later presses from sending.
  if (!given && repository::FateOf(given.error()) != repository::WriteFate::kRefused) {
    base::log::Default()->Warn("receipt claim not given back: a press again sends no receipt",
                               {{"error", given.error()}});
  }
}

// The order of the checks matters: an unconfirmed record gives its claim back before anything else
// can answer true, and a claim held since the reservation is used before the store is asked for
// one.
bool ClaimsReceipt(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                   const Reservation& reservation, std::string_view record_id, bool confirmed, bool written_now) {
  if (!confirmed) {
    GiveBackClaim(ctx, press, reservation, record_id);
    return false;
  }
  if (!press || !press->submission.repo) return written_now;
  if (reservation.claim_held) return true;
  const Submission& s = press->submission;
  auto claim = s.repo->ClaimReceipt(ctx, s.tenant_id, s.id);
  if (claim) return true;
  // A refused claim is the ordinary case of another press having it, so it passes without a
  // warning.
  if (repository::FateOf(claim.error()) != repository::WriteFate::kRefused) {
    // Not claimed for sure: no receipt rather than perhaps a second one.
    base::log::Default()->Warn("receipt not sent: its claim failed", {{"error", claim.error()}});
  }
  GiveBackClaim(ctx, press, reservation, record_id);  // one its reservation of unknown outcome may hold
  return false;
}

void ReceiptPost::Failed(const base::Error& error, std::string_view house_id, std::string_view failure_log) const {
  // An empty text silences the unconfirmed warning below as well as the error.
  if (failure_log.empty()) return;
  if (domain::repository::FateOf(error) == domain::repository::WriteFate::kUnknown) {
    // Handed over, answer lost: the owner may have it. Neither sent nor failed.
    base::log::Default()->Warn(std::string(kReceiptUnconfirmedLog),
                               {{"error", error}, {"houseId", std::string(house_id)}});
    return;
  }
  base::log::Default()->Error(std::string(failure_log), {{"error", error}, {"houseId", std::string(house_id)}});
}

void ReceiptPost::Send(const base::Context& ctx, const std::vector<Single>& receipts,
                       std::string_view failure_log, bool together) const {
  if (!sender_ || receipts.empty()) return;
  std::vector<ports::ReceiptMessage> messages;
  messages.reserve(receipts.size());
  for (const auto& r : receipts) messages.push_back(r.message);
  // Both conditions must hold for the single-message road: two receipts with `together` false
  // still go as one batch, and a lone receipt with `together` true goes through SendReceipts.
  std::vector<base::Status> sent = !together && messages.size() == 1
                                       ? std::vector<base::Status>{sender_->SendReceipt(ctx, messages[0].to, messages[0].data)}
                                       : sender_->SendReceipts(ctx, messages);
  for (std::size_t k = 0; k < receipts.size(); ++k) {
    const Single& r = receipts[k];
    // Outcomes match receipts by index. If the sender returns fewer, the rest count as failed:
    // with three receipts and two outcomes, k = 2 gets "receipt not sent". One failure does not
    // stop the others.
    if (k >= sent.size() || !sent[k]) {
      Failed(k < sent.size() ? sent[k].error() : base::Error::New("receipt not sent"), r.house_id, failure_log);
      continue;
    }
    // Reached only for an accepted receipt, so a failed or unconfirmed one leaves no notification.
    PersistReceiptNotification(ctx, notifications_.get(), r.tenant_id, r.house_id, r.message.to);
  }
}

void ReceiptPost::SendConsolidated(const base::Context& ctx, const std::vector<Consolidated>& receipts,
                                   std::string_view failure_log) const {
  if (!sender_ || receipts.empty()) return;
  std::vector<ports::ConsolidatedReceiptMessage> messages;
  messages.reserve(receipts.size());
  for (const auto& r : receipts) messages.push_back(r.message);
  std::vector<base::Status> sent = sender_->SendConsolidatedReceipts(ctx, messages);
  for (std::size_t k = 0; k < receipts.size(); ++k) {
    const Consolidated& r = receipts[k];
    // The same pairing by index as in Send, with a missing outcome treated as a failure.
    if (k >= sent.size() || !sent[k]) {
      Failed(k < sent.size() ? sent[k].error() : base::Error::New("receipt not sent"), r.house_id, failure_log);
      continue;
    }
    PersistReceiptNotification(ctx, notifications_.get(), r.tenant_id, r.house_id, r.message.to);
  }
}

void ReceiptPost::SendConsolidated(const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
                                   std::string_view to, const ports::ConsolidatedReceiptData& data,
                                   std::string_view failure_log) const {
  if (!sender_) return;
  // A single status comes back here, so there is no index to match; a failure returns before the
  // notification is recorded.
  if (auto sent = sender_->SendConsolidatedReceipt(ctx, to, data); !sent) {
    Failed(sent.error(), house_id, failure_log);
    return;
  }
  PersistReceiptNotification(ctx, notifications_.get(), tenant_id, house_id, to);
}

void SendPaymentReceipt(const base::Context& ctx, const ReceiptPost& post,
                        domain::repository::ResidenceRepository* residences,
                        domain::repository::TenantRepository* tenants, const domain::entity::Payment& payment,
                        domain::vo::Money amount, bool settled, std::string_view failure_log) {
  // Checked before the reads, so that without a sender no store is asked for a receipt that cannot
  // leave.
  if (!post.Active() || !residences) return;
  auto residence = residences->FindByID(ctx, payment.TenantID(), payment.HouseID());
  // A failed read and an unknown house both end here without a log line; failure_log covers
  // sending alone. The community's name is read only past this point.
  if (!residence || !residence->has_value()) return;
  SendPaymentReceiptTo(ctx, post, **residence, FetchTenantName(ctx, tenants, payment.TenantID()), payment, amount,
                       settled, failure_log);
}

void SendPaymentReceiptTo(const base::Context& ctx, const ReceiptPost& post, const domain::entity::Residence& home,
                          std::string tenant_name, const domain::entity::Payment& payment, domain::vo::Money amount,
                          bool settled, std::string_view failure_log) {
  if (!post.Active()) return;
  ports::ReceiptData data = ReceiptFor(std::move(tenant_name), payment, home);
  // Set after ReceiptFor so that the caller's amount and settled mark replace whatever it filled
  // in from the payment.
  data.amount = amount;
  data.is_settled = settled;
  // With `together` false and one receipt, Send takes the single-message road.
  post.Send(ctx, {{payment.TenantID(), payment.HouseID(), {home.ContactEmail(), std::move(data)}}}, failure_log, false);
}

}  // namespace tolvia::application::payment
