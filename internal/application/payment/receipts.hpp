#pragma once
// The one place the ledger's receipts leave from: each receipt goes to the
// sender (one payment each, handed over together, or one consolidated receipt
// for several months of a house), and each one the queue took is recorded as a
// "receipt" notification. A receipt that cannot be sent changes nothing else:
// it is logged under the caller's text (nothing when the text is empty). One
// handed over whose answer was lost is unconfirmed: not recorded as sent, not
// sent again, and logged as kReceiptUnconfirmedLog (a warning) instead.
// Safe for concurrent use: it holds only its collaborators.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/domain/entity/submission.hpp"

namespace tolvia::application::payment {

// The log line of a receipt whose queue answer was lost.
inline constexpr std::string_view kReceiptUnconfirmedLog = "receipt unconfirmed: the queue's answer was lost";

class ReceiptPost {
 public:
  // Every collaborator may be absent: without a sender nothing is sent.
  ReceiptPost(EmailSenderPtr sender, NotificationRepositoryPtr notifications)
      : sender_(std::move(sender)), notifications_(std::move(notifications)) {}

  bool Active() const { return sender_ != nullptr; }

  // A receipt of one payment, to the residence's contact address, for the
  // house of the payment's community.
  struct Single {
    std::string tenant_id;
    std::string house_id;
    ports::ReceiptMessage message;
  };
  // Hands every receipt to the sender at once (`together`; a lone receipt
  // otherwise goes as one message); one outcome each, in order.
  void Send(const base::Context& ctx, const std::vector<Single>& receipts, std::string_view failure_log,
            bool together = true) const;
  // A consolidated receipt of one house.
  struct Consolidated {
    std::string tenant_id;
    std::string house_id;
    ports::ConsolidatedReceiptMessage message;
  };
  // Hands every consolidated receipt to the sender at once; one outcome each.
  void SendConsolidated(const base::Context& ctx, const std::vector<Consolidated>& receipts,
                        std::string_view failure_log) const;
  // One consolidated receipt of the house `house_id` of `tenant_id`.
  void SendConsolidated(const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
                        std::string_view to, const ports::ConsolidatedReceiptData& data,
                        std::string_view failure_log) const;

 private:
  void Failed(const base::Error& error, std::string_view house_id, std::string_view failure_log) const;

  EmailSenderPtr sender_;
  NotificationRepositoryPtr notifications_;
};

// The submission a keyed press makes its record under (submission.hpp of the
// entities): the community, the name its key gives, and where reservations
// are kept (absent: no reservation, no claim).
struct Submission {
  domain::repository::SubmissionRepository* repo = nullptr;
  std::string tenant_id;
  std::string id;
};

// The submission of a press with `key` on `road` by `created_by`, the seed
// its record's identifier takes, and the press's own claim text (random) for
// the submission's receipt; nullopt for a press without a key.
struct SubmissionOfPress {
  Submission submission;
  domain::entity::SubmissionSeed seed;
  std::string claim;
};
base::Result<std::optional<SubmissionOfPress>> SubmissionOf(domain::repository::SubmissionRepository* repo,
                                                           const std::optional<domain::entity::SubmissionKey>& key,
                                                           std::string_view road, std::string_view tenant_id,
                                                           std::string_view created_by);

// What a press's reservation of its submission did.
struct Reservation {
  // Ok, or SubmissionRepository::ReserveClaiming's failure unchanged.
  base::Status reserved = base::Ok();
  // This press made the reservation, and with it holds the receipt's claim.
  bool claim_held = false;
  // The press may hold the claim: it made the reservation, or its put's
  // outcome is unknown.
  bool MayHoldClaim() const;
};

// Reserves the submission for `record_id`, the press's claim of the
// receipt set by the same write (ReserveClaiming), so that the reservation
// costs no request of its own when it goes beside the reads its press makes
// before writing. Nothing without a submission or a repository.
Reservation ReserveSubmission(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                              std::string_view record_id);
// Takes the reservation for `record_id` back, once the caller knows that no
// record of this submission stands: its write was not stored (FateOf:
// kNotStored), or was refused by another record that was read. The claim goes
// with it; where the reservation cannot be taken back, a claim the press may
// hold is given back (GiveBackClaim). On a context of its own once the call's
// has ended.
void ReleaseSubmission(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                       const Reservation& reservation, std::string_view record_id);
// The press was refused before writing: the reservation it made goes back
// (ReleaseSubmission), and a claim it may hold by a put of unknown outcome
// (GiveBackClaim).
void WithdrawReservation(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                         const Reservation& reservation, std::string_view record_id);
// Gives back the receipt's claim the press may hold (Reservation::MayHoldClaim)
// when it will not send the receipt itself (its record's write of unknown
// outcome, say), so that a later press of the submission that finds the record
// stored claims and sends it. Best effort, on a context of its own once the
// call's has ended: a claim not given back leaves the record without a receipt
// rather than with two.
void GiveBackClaim(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                   const Reservation& reservation, std::string_view record_id);

// Whether this press sends the receipt of the record it answers as stored.
// Never for a record that no longer stands confirmed (reverted, back to
// pending). A press without a key sends it when its own write stored the
// record (`written_now`). A keyed press sends it when the submission's
// receipt claim is its own, whichever press stored the record: held since its
// reservation (no request), or else won now (ClaimReceipt, FateOf of the
// claim: kStored); without a repository, by its own write alone. A claim held
// and not used is given back (GiveBackClaim).
bool ClaimsReceipt(const base::Context& ctx, const std::optional<SubmissionOfPress>& press,
                   const Reservation& reservation, std::string_view record_id, bool confirmed, bool written_now);

// How long a receipt sent after its call's context ended may take.
inline constexpr std::chrono::seconds kLateReceiptTimeout{10};

// The context of the receipts sent inside a call: the call's own while it is
// live; once it has ended (a write whose answer was lost and that the store
// found stored when it read it back), one of its own, with the caller's
// token and kLateReceiptTimeout, so that a stored payment still gets its
// receipt. Call the cancel function when done.
std::pair<base::Context, base::CancelFunc> ReceiptContext(const base::Context& call);

// The receipt of one payment registered inside a call: its residence read
// (nothing without one, or without a sender), the community's name read, the
// amount and settled mark given, sent alone through `post`.
void SendPaymentReceipt(const base::Context& ctx, const ReceiptPost& post,
                        domain::repository::ResidenceRepository* residences,
                        domain::repository::TenantRepository* tenants, const domain::entity::Payment& payment,
                        domain::vo::Money amount, bool settled, std::string_view failure_log);
// The same for a residence and community name the caller has already read.
void SendPaymentReceiptTo(const base::Context& ctx, const ReceiptPost& post, const domain::entity::Residence& home,
                          std::string tenant_name, const domain::entity::Payment& payment, domain::vo::Money amount,
                          bool settled, std::string_view failure_log);

}  // namespace tolvia::application::payment
